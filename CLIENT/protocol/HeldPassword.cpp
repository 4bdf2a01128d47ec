/*
 * Keeps one password and one display mask in a process-wide record and turns the edited text of
 * the password box back into a password. StorePasswordCopy and StorePasswordMasked fill the
 * record, and PasswordFromMask reads it, so its result depends on what was stored before.
 * ReadStoredPassword only unprotects and copies, without touching the record.
 */
#include "HeldPassword.h"

#include "SecretStore.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace {

struct Held {
    char password[HELD_PASSWORD_MAX_LEN + 1] = {};
    int length = 0;
    char mask[HELD_PASSWORD_MAX_LEN + 1] = {};
    int maskLength = 0;
};

Held& TheHeld()
{
    static Held held;
    return held;
}

void Hold(const char* password, int length)
{
    Held& held = TheHeld();
    // Clears the whole array first, so that a shorter password leaves no bytes of a longer one
    // behind it.
    std::memset(held.password, 0, sizeof held.password);
    std::memcpy(held.password, password, static_cast<std::size_t>(length));
    held.length = length;
}

bool ValidPassword(const char* password, int length)
{
    // The text must end exactly at length: "abc" passed with length 5 is refused. Looking one byte
    // past the maximum also catches a text that runs on after 19 characters.
    return password && length >= 1 && length <= HELD_PASSWORD_MAX_LEN
        && strnlen(password, HELD_PASSWORD_MAX_LEN + 1) == static_cast<std::size_t>(length);
}

bool CopyOut(const char* text, int length, char* out, std::size_t outSize, int* outLength)
{
    if (!out || length < 0 || static_cast<std::size_t>(length) + 1 > outSize)
        return false;
    std::memcpy(out, text, static_cast<std::size_t>(length));
    out[length] = '\0';
    if (outLength)
        *outLength = length;
    return true;
}

} // namespace

int StorePasswordCopy(const char* password, int length, char* out, std::size_t outSize, int* outLength)
{
    if (!ValidPassword(password, length))
        return 0;
    // Held before the protection is tried, so the password stays held even when this function then
    // returns 0.
    Hold(password, length);
    std::string sealed;
    if (!ProtectSecret(std::string_view(password, static_cast<std::size_t>(length)), sealed))
        return 0;
    return CopyOut(sealed.data(), static_cast<int>(sealed.size()), out, outSize, outLength) ? 1 : 0;
}

int ReadStoredPassword(const char* stored, char* out, std::size_t outSize, int* outLength)
{
    std::string clear;
    if (!stored || !UnprotectSecret(stored, clear))
        return 0;
    const int length = static_cast<int>(clear.size());
    // The unprotected text must pass the same check as a new password, so an empty one, one over
    // 19 characters or one with a zero byte inside counts as unreadable.
    const bool ok = ValidPassword(clear.c_str(), length) && CopyOut(clear.data(), length, out, outSize, outLength);
    std::fill(clear.begin(), clear.end(), '\0');
    return ok ? 1 : 0;
}

int StorePasswordMasked(const char* password, int length, char* out, std::size_t outSize, int* outLength,
                        int makeMask, char* maskOut, std::size_t maskOutSize, int* outMaskLength)
{
    if (!ValidPassword(password, length) || !CopyOut(password, length, out, outSize, outLength))
        return 0;
    Hold(password, length);
    if (makeMask != 1)
        return 1;
    // At this point the password is already held and copied to out; a 0 from here means only that
    // no new mask was made.
    if (!maskOut || static_cast<std::size_t>(length) + 1 > maskOutSize)
        return 0;
    Held& held = TheHeld();
    std::random_device random;
    std::uniform_int_distribution<int> printable('!', '~');
    for (int i = 0; i < length; ++i)
        held.mask[i] = static_cast<char>(printable(random));
    held.mask[length] = '\0';
    held.maskLength = length;
    CopyOut(held.mask, length, maskOut, maskOutSize, outMaskLength);
    return 1;
}

int PasswordFromMask(const char* boxText, int boxLength, char* out, std::size_t outSize, int* outLength)
{
    if (!boxText || boxLength < 0 || !out || static_cast<std::size_t>(boxLength) + 1 > outSize)
        return 0;
    const Held& held = TheHeld();
    if (held.maskLength == 0)
        return CopyOut(boxText, boxLength, out, outSize, outLength) ? 1 : 0;
    const int compared = std::min(boxLength, held.maskLength);
    // Matters only for positions past the end of the mask. They take the held password's bytes if
    // the box text is no longer than that password, and otherwise the box's own.
    const bool keepHeldTail = boxLength <= held.length;
    for (int i = 0; i < boxLength; ++i) {
        const bool typedOver = i < compared && boxText[i] != held.mask[i];
        // With "abcd" held and the mask "WXYZ", the box text "WXQZ" gives "abQd", "WXY" gives
        // "abc" and "WXYZ5" gives "abcd5".
        const bool fromHeld = i < held.length && (i < compared ? !typedOver : keepHeldTail);
        out[i] = fromHeld ? held.password[i] : boxText[i];
    }
    out[boxLength] = '\0';
    if (outLength)
        *outLength = boxLength;
    return 1;
}

void ClearHeldPassword()
{
    // A fresh record zeroes both arrays and both lengths; with maskLength 0, PasswordFromMask
    // takes the box text as it is.
    TheHeld() = Held{};
}
