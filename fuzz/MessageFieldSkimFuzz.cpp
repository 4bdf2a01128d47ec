// libFuzzer target: the message check at every level this processor runs gives the field-by-field reading's
// answer, for a fresh check and for one resumed where the field-by-field reading of a prefix stopped.
#include "CommandMessage.h"
#include "FuzzInput.h"
#include "MessageFieldSkim.h"

#include <vector>

namespace {

struct Reading {
    int result = 0;
    int fields = -1;
    int length = -1;
    CommandMessageProgress progress;
};

Reading ReadAt(FieldSkimLevel level, const std::vector<char>& bytes, CommandMessageProgress progress)
{
    Reading r;
    r.progress = progress;
    r.result =
        CommandMessageCheckFrom(bytes.data(), static_cast<int>(bytes.size()), r.progress, &r.fields, &r.length, level);
    return r;
}

void CompareLevels(const std::vector<char>& bytes, CommandMessageProgress progress)
{
    const Reading scalar = ReadAt(FieldSkimLevel::Scalar, bytes, progress);
    for (FieldSkimLevel level : {FieldSkimLevel::Avx2, FieldSkimLevel::Avx512}) {
        if (level > FieldSkimWidestLevel())
            continue;
        const Reading wide = ReadAt(level, bytes, progress);
        if (wide.result != scalar.result || wide.fields != scalar.fields || wide.length != scalar.length
            || wide.progress.at != scalar.progress.at || wide.progress.fields != scalar.progress.fields)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const size_t prefix = input.Word();
    const std::string rest = input.Rest();
    // Exactly the bytes, so that a read past them is caught.
    const std::vector<char> bytes(rest.begin(), rest.end());
    CompareLevels(bytes, {});

    const std::vector<char> head(bytes.begin(), bytes.begin() + static_cast<long>(std::min(prefix, bytes.size())));
    CommandMessageProgress progress;
    int fields = 0;
    int length = 0;
    if (CommandMessageCheckFrom(head.data(), static_cast<int>(head.size()), progress, &fields, &length,
                                FieldSkimLevel::Scalar)
        == CMD_MSG_CHECK_INCOMPLETE)
        CompareLevels(bytes, progress);
    return 0;
}
