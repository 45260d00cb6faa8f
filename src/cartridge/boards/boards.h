// The boards' initialisations, as the board table lists them.
#pragma once

namespace cart {

// Each installs its board's operations and sets its bank tables.
void InitNrom();
void InitMmc1();
void InitUnrom();
void InitCnrom();
void InitMmc3();
void InitAorom();
void InitMmc4();

}  // namespace cart
