/*
 * Builds zip packages for the tests entry by entry, with control over names, modes and
 * compression. libzip writes the file when the archive is closed, so entries are added first and
 * the package is read after Close().
 */
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <list>
#include <string>

#include <sys/stat.h>

namespace updatertest {

// A package made with libzip: regular files (with unix modes), folders and links as given.
class Package {
public:
    explicit Package(const std::string& path) : m_zip(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr)) {}
    ~Package()
    {
        if (m_zip)
            zip_close(m_zip);
    }
    bool Close()
    {
        // Tells the test whether writing worked, which the destructor cannot. The pointer is then
        // cleared so that the destructor does not close again.
        const bool ok = zip_close(m_zip) == 0;
        m_zip = nullptr;
        return ok;
    }

    void File(const std::string& name, const std::string& content, mode_t mode = S_IFREG | 0644)
    {
        // libzip does not copy the buffer and reads it at closing. A list keeps each string in
        // place while others are added.
        m_contents.push_back(content);
        zip_source_t* source = zip_source_buffer(m_zip, m_contents.back().data(), m_contents.back().size(), 0);
        const zip_int64_t index = zip_file_add(m_zip, name.c_str(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0) << name;
        // Unix modes sit in the upper 16 bits: 0100644 becomes 0x81A40000.
        zip_file_set_external_attributes(m_zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(mode) << 16);
    }
    void Link(const std::string& name, const std::string& target) { File(name, target, S_IFLNK | 0777); }
    // An entry kept uncompressed, so its bytes can be found in the package.
    void StoredFile(const std::string& name, const std::string& content)
    {
        File(name, content);
        ASSERT_EQ(zip_set_file_compression(m_zip, static_cast<zip_uint64_t>(zip_name_locate(m_zip, name.c_str(), 0)),
                                           ZIP_CM_STORE, 0),
                  0);
    }
    void Folder(const std::string& name) { ASSERT_GE(zip_dir_add(m_zip, name.c_str(), ZIP_FL_ENC_RAW), 0); }

private:
    zip_t* m_zip;
    std::list<std::string> m_contents;
};

} // namespace updatertest
