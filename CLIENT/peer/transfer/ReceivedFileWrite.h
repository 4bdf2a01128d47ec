#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writing what a peer sends into the file that receives it, for both the direct and the relayed road.

// Writes all of it; false with errno set when the system took only part of it or nothing.
bool WriteReceivedBytes(int fd, const char* bytes, std::size_t length);

// What the user reads when a received file could not be made or written (UTF-8): a missing folder, no
// right to write, a full disk, a name too long, in words of their own; any other error in the system's text.
std::string WriteFailureText(int error);
// The same for a file to send that could not be opened or read.
std::string ReadFailureText(int error);

// Where a file is received until it is whole: beside its final name, marked as a part, so a half file
// never passes for the file and a later receive can continue it.
std::string PartialFilePath(const std::string& finalPath);

// Puts the whole received file under its final name, replacing what was there. Empty on success, else
// why not (UTF-8).
std::string CommitReceivedFile(const std::string& partialPath, const std::string& finalPath);

// Before continuing a receive: a part already there is what continues; otherwise the file the user chose
// to continue becomes the part, so it too only takes its name back when whole. True when it did.
bool AdoptFileToContinue(const std::string& partialPath, const std::string& finalPath);
// A continue that stopped before the end gives the user's file its name back, with what came meanwhile.
void ReturnAdoptedFile(const std::string& partialPath, const std::string& finalPath);

// Tests: every write of received bytes beyond afterBytes (counted over all files from this call on) fails
// with error, as a full disk would; error 0 ends it.
void SetReceivedWriteFault(int error, std::uint64_t afterBytes);
