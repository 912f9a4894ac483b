#pragma once
// Turns the signals that ask a program to end (SIGTERM, SIGINT, SIGHUP) into bytes on a pipe,
// so that the window can close itself from its event loop rather than inside a signal handler.

// Installs the handlers once and returns the pipe's read end (non-blocking), or -1 on failure.
int InstallCloseSignalPipe();
// Reads what the pipe holds; returns the last signal number read, 0 when there was none.
int DrainCloseSignalPipe(int Fd);
