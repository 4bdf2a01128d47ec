// libFuzzer target: the readers of configuration and profile files on arbitrary bytes: the ini file kept
// line by line (which must give back the very bytes it read, and a value set in it back), the private
// profile calls with buffers too small for what they read, and the base library's configuration files.
#include "FuzzTempFile.h"
#include "PrivateProfile.h"
#include "ProfileFile.h"
#include "m2_alloc.h"
#include "m2_config.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void ProfileFile(const std::string& text)
{
    CProfileFile file;
    file.SetText(text);
    if (file.Text() != text)
        __builtin_trap();
    for (const std::string& section : file.SectionNames()) {
        for (const std::string& key : file.KeyNames(section))
            file.Get(section, key);
    }
    if (file.Set("interface", "caption_btn_space", "3") && file.Get("interface", "caption_btn_space") != "3")
        __builtin_trap();
    file.RemoveSection("Assist");
}

void PrivateProfile(const std::string& path)
{
    char small[5];
    char names[64];
    GetPrivateProfileString(nullptr, nullptr, "", names, sizeof names, path.c_str());
    GetPrivateProfileString("interface", nullptr, "", names, sizeof names, path.c_str());
    GetPrivateProfileString("interface", "caption_btn_space", "default", small, sizeof small, path.c_str());
    GetPrivateProfileInt("interface", "caption_btn_space", 7, path.c_str());
    GetPrivateProfileSectionNames(small, sizeof small, path.c_str());
}

void BaseConfig(const std::string& path, const std::string& text)
{
    m2_config* config = m2_config_make(path.c_str());
    if (!config)
        return;
    char* written = m2_config_ToString(config);
    // Comments, blanks and line breaks are kept: the text written back is the text read, but for the "]"
    // that a header left open at the end of the text gains.
    const size_t open = text.rfind('[');
    const bool openHeader = open != std::string::npos && text.find(']', open) == std::string::npos;
    if (written && text.find('\0') == std::string::npos && text != written &&
        !(openHeader && text + "]" == written))
        __builtin_trap();
    _m2_free(written);
    const char* group = nullptr;
    for (int more = m2_config_GroupGetFirst(config, &group); more; more = m2_config_GroupGetNext(config, &group)) {
        const char* key = nullptr;
        const char* value = nullptr;
        for (int k = m2_config_KeyGetFirst(config, group, &key, &value); k;
             k = m2_config_KeyGetNext(config, &key, &value))
            m2_config_GetKey(config, group, key);
    }
    m2_config_SetKey(config, "server", "port", "80");
    m2_config_UnsetGroup(config, "client");
    m2_config_free(config);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ProfileFile(text);
    const std::string path = WriteFuzzFile("config.ini", text);
    PrivateProfile(path);
    BaseConfig(path, text);
    return 0;
}
