// The GUI's requests: the request thread GuiThread (private type 200), the
// senders of single inter-process messages and the timer callback.
#pragma once

// The request thread's body; loops while GuiThreadRunFlag() is 1.
void* GuiThread(void* unused);
// The "Gui" timer service's callback: sends the timer id to the receiver.
int GuiTimerCallback(long timerId);
// {IPC_MSG_TYPE_ROADCTL, id, 4, p} to roadctl.
void GuiAppIPCParamCommand(int id, int p);
