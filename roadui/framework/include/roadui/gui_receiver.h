// The message receiver IPCGuiInterfaceThread: the start mode, then every
// inter-process message of type 2000. All screen code runs on it.
#pragma once

// The thread body; its argument is the start mode (an integer in the
// pointer). Loops while IPCGuiThreadRunFlag() is 1.
void* IPCGuiInterfaceThread(void* startMode);
