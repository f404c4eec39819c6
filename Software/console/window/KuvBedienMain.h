#pragma once
// The console's program block: one console per user, the database of the alias, the start-up
// repair, then the main window with the splash and the login.

int KuvBedienMain(int argc, char **argv);
