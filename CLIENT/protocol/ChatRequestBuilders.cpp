/*
 * Assembles request texts by chaining fields onto a CMessageWriter that works in the caller's
 * buffer. Fields appear in the order of the calls, and Result() at the end supplies the return
 * value, so the steps in between do not test for failure.
 */
#include "ChatRequestBuilders.h"

#include "MessageWriter.h"

#include <cstdio>
#include <cstring>

namespace {

const int MIN_ADDRESS_LEN = 4;

} // namespace

int BuildChatMessage(const char*, std::uint32_t src, std::uint32_t dst, int html, const char* content,
                     const char* timeText, std::int32_t tidBase, std::int32_t counter, const char* imgIp,
                     std::int32_t imgPort, const char* const* pictureNames, const std::int32_t* picturePositions,
                     int pictureCount, char* out, std::size_t outSize)
{
    char tid[40];
    // The widths are minimums: base 1234 and counter 7 give "msg_00001234_00007". The longest
    // outcome is 4 + 10 + 1 + 11 = 26 characters, well inside tid.
    if (tidBase > 0)
        std::snprintf(tid, sizeof tid, "msg_%08d_%05d", static_cast<int>(tidBase), static_cast<int>(counter));
    else
        std::snprintf(tid, sizeof tid, "msg_%08lu_%05d", static_cast<unsigned long>(dst), static_cast<int>(counter));

    CMessageWriter w(out, outSize, "MSG");
    w.Text("tid", tid)
        .Text("type", html ? "html" : "txt")
        .Unsigned("src", src)
        .Unsigned("dst", dst)
        .Text("timenow", timeText)
        .Text("content", content);
    // Address and port go in together or not at all; a null address or one of three characters
    // drops both.
    if (imgIp && std::strlen(imgIp) >= MIN_ADDRESS_LEN)
        w.Text("imgip", imgIp).Signed("imgport", imgPort);
    // Reached after the first fields are written, so a 0 from here leaves a partial message in
    // out. A count of 0 or less needs no arrays.
    if (pictureCount > 0 && (!pictureNames || !picturePositions))
        return 0;
    for (int i = 0; i < pictureCount; ++i) {
        char key[24];
        // Numbering starts at 1, so the first picture gives "img1" and "img1pos". The message
        // codec takes keys of up to 8 characters, which "img99pos" just fills.
        std::snprintf(key, sizeof key, "img%d", i + 1);
        w.Text(key, pictureNames[i]);
        std::snprintf(key, sizeof key, "img%dpos", i + 1);
        w.Signed(key, picturePositions[i]);
    }
    return w.Result();
}

int BuildBackupModify(const char* tid, std::uint32_t uid, const char* nick, const char* name, const char* phone,
                      const char* mobile, const char* address, const char* zip, const char* email, const char* other,
                      int, char* out, std::size_t outSize)
{
    CMessageWriter w(out, outSize, "BUP");
    w.Text("tid", tid).Text("cmd", "mod").Unsigned("uid", uid);
    // Paired with values by index, so both lists must change together; their order is also the
    // order of the fields in the message.
    const char* keys[] = {"nick", "name", "phone", "mobile", "addr", "zip", "email", "other"};
    const char* values[] = {nick, name, phone, mobile, address, zip, email, other};
    for (std::size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
        // Null leaves a field out, while an empty text is still handed to the writer.
        if (values[i])
            w.Text(keys[i], values[i]);
    }
    return w.Result();
}

int BuildBackupQueryUid(const char* tid, std::uint32_t uid, char* out, std::size_t outSize)
{
    // The temporary writer lives to the end of the full expression, so Result() is still called on
    // a live object.
    return CMessageWriter(out, outSize, "BUP")
        .Text("tid", tid)
        .Text("cmd", "qry")
        .Text("cond", "uid")
        .Unsigned("uid", uid)
        .Result();
}

int BuildBackupQueryAll(const char* tid, char* out, std::size_t outSize)
{
    return CMessageWriter(out, outSize, "BUP").Text("tid", tid).Text("cmd", "qry").Text("cond", "all").Result();
}

int BuildWebMessageQuery(const char* tid, const char* nick, char* out, std::size_t outSize)
{
    return CMessageWriter(out, outSize, "QRY")
        .Text("tid", tid)
        .Text("cond", "webmsg")
        .Text("nick", nick)
        .Text("request", "go")
        .Result();
}

int BuildScfRequest(const char* tid, char* out, std::size_t outSize)
{
    return CMessageWriter(out, outSize, "SCF").Text("tid", tid).Result();
}
