// The main window: the menu bar with its commands and accelerators, and the
// picture area that shows the display's visible surface.
#pragma once
#include <QMainWindow>
#include <QWidget>

#include <map>
#include <string>

class QAction;
class QMenu;
class QMimeData;

namespace shell {

class ScreenWidget : public QWidget {
public:
    explicit ScreenWidget(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class MainWindow : public QMainWindow {
public:
    MainWindow();
    ScreenWidget* screen;
    QMenu* menus[5];  // File, Emulation, Options, Cheats, Help
    QMenu* recentRomMenu;
    QMenu* recentDirectoryMenu;
    std::map<int, QAction*> actions;

    QAction* Action(int id) const;
    // The one local file a drag carries, or "" when it carries anything else.
    static std::string DroppedFile(const QMimeData* data);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* AddCommand(QMenu* menu, int id, const char* caption, const QKeySequence& key = QKeySequence(),
                        bool checkable = false);
};

}  // namespace shell
