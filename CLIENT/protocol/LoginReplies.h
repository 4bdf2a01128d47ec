#pragma once

// Handlers of the login and connection replies; each raises one server event to the message owner.
int HandleAck(const char* msg);
int HandleNak(const char* msg);
int HandleLog(const char* msg);
int HandlePro(const char* msg);
int HandleEho(const char* msg);
// Server notices and account answers that may come at any time.
int HandleNte(const char* msg);
int HandleUdt(const char* msg);
int HandleReg(const char* msg);
int HandleScf(const char* msg);
int HandleUcf(const char* msg);
// The keyword filter: read and dropped, no event.
int HandleFlt(const char* msg);
int HandleBup(const char* msg);
int HandleUnknownCommand(const char* msg);
