#pragma once

// Handlers of the login and connection replies; each raises one server event to the message owner.
int HandleAck(const char* msg);
int HandleNak(const char* msg);
int HandleLog(const char* msg);
int HandlePro(const char* msg);
int HandleEho(const char* msg);
int HandleUnknownCommand(const char* msg);
