#pragma once

#include "CommandMessage.h"
#include "GbkText.h"

#include <cstddef>
#include <cstdint>

// Reading fields of a received message into record fields. Numbers follow atoi rules: leading blanks
// skipped, an optional sign, digits up to the first non-digit, 0 when there are none.

std::int32_t ParseAtoi(const char* text);
std::uint32_t ParseAtoul(const char* text);

// Copies the field's value into a record text, cut to its width without splitting a GBK character.
template <std::size_t N>
bool ReadTextField(const char* msg, const char* key, char (&field)[N])
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE];
    if (!CommandMessageGetField(msg, key, value, sizeof value))
        return false;
    GbkSafeCopy(field, N, value);
    return true;
}

bool ReadIntField(const char* msg, const char* key, std::int32_t& out);
bool ReadUintField(const char* msg, const char* key, std::uint32_t& out);
// True when the field is there and its value equals text exactly.
bool FieldEquals(const char* msg, const char* key, const char* text);
