// libFuzzer target: the server's stream as it arrives, cut anywhere. The message buffer cuts messages out (the
// message check decides where one ends or that the bytes are malformed); every message taken is read with
// the field and subcommand readers, a nested message too, and its fields are rewritten in place.
#include "CommandMessage.h"
#include "FuzzInput.h"
#include "MessageStreamBuffer.h"

#include <cstring>

namespace {

void ReadMessage(const char* msg, int depth)
{
    char command[4];
    CommandMessageGetCommand(msg, command, sizeof command);
    char value[CMD_MSG_VALUE_BUFFER_SIZE];
    char small[8];
    for (const char* key : {"tid", "cmd", "src", "dst", "msg", "subcmd", "a"}) {
        CommandMessageGetField(msg, key, value, sizeof value);
        CommandMessageGetField(msg, key, small, sizeof small);
    }
    char copy[CMD_MSG_BUFFER_SIZE];
    std::strncpy(copy, msg, sizeof copy - 1);
    copy[sizeof copy - 1] = '\0';
    CommandMessageSetField(copy, sizeof copy, "tid", "it's");
    CommandMessageSetField(copy, sizeof copy, "cmd", "");
    CommandMessageAddField(copy, sizeof copy, "extra", "x");
    char nested[CMD_MSG_BUFFER_SIZE];
    int consumed = 0;
    if (CommandMessageGetSubcmd(msg, nested, sizeof nested, &consumed) && depth < 2)
        ReadMessage(nested, depth + 1);
    if (CommandMessageGetLastSubcmd(msg, nested, sizeof nested, &consumed) && depth < 2)
        ReadMessage(nested, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const size_t slice = 1 + input.Byte() * 41;
    const std::string stream = input.Rest();

    int fields = 0;
    int length = 0;
    CommandMessageCheck(stream.data(), static_cast<int>(stream.size()), &fields, &length);

    MessageStreamBuffer buffer;
    if (!MessageStreamBufferInit(buffer))
        return 0;
    char msg[CMD_MSG_BUFFER_SIZE];
    for (size_t at = 0; at < stream.size(); at += slice) {
        const int n = static_cast<int>(std::min(slice, stream.size() - at));
        if (MessageStreamBufferAppend(buffer, stream.data() + at, n) != MSB_APPEND_OK)
            break;
        for (;;) {
            int taken = 0;
            const int result = MessageStreamBufferTake(buffer, msg, sizeof msg, &taken);
            if (result == MSB_TAKE_MALFORMED) {
                MessageStreamBufferFree(buffer);
                MessageStreamBufferInit(buffer);
                break;
            }
            if (result != MSB_TAKE_OK)
                break;
            if (taken < 0 || taken >= static_cast<int>(sizeof msg) || msg[taken] != '\0')
                __builtin_trap();
            ReadMessage(msg, 0);
        }
    }
    MessageStreamBufferFree(buffer);
    return 0;
}
