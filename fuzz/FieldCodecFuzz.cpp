// libFuzzer target: the length-prefixed text fields of the updater's server answers (the shop query, the
// registration form): every field read off arbitrary bytes, tagged fields looked up; and fields written
// and read back, which must give the same fields.
#include "FieldCodec.h"
#include "FuzzInput.h"

#include <string>
#include <vector>

using namespace updater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t control = input.Byte();
    const std::string text = input.Rest();

    std::vector<std::string> list;
    DecodeFields(text, list, control & 1, control >> 5);
    std::string value;
    FindTaggedField(list, 644, value, control & 2);
    FindTaggedField(list, DecodeInt32Text(text), value, true);
    for (const std::string& field : list)
        IsTag644(field);

    std::string written;
    for (const std::string& field : list)
        written += EncodeField(field);
    std::vector<std::string> again;
    DecodeFields(written, again, true, 0);
    if (again != list)
        __builtin_trap();

    std::string rest = text;
    std::string field;
    while (!rest.empty()) {
        const size_t before = rest.size();
        DecodeField(rest, field);
        if (rest.size() >= before)
            __builtin_trap();
    }
    return 0;
}
