// QOA 2.3 — Qoavelta: the desktop application's entry.
#include "shell/startup.h"

int main(int argc, char** argv) { return qoa::shell::run_main(argc, argv); }
