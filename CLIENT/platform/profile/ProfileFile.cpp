/*
 * Holds an ini file as a list of lines with their endings and edits that list, so untouched lines
 * are saved byte for byte. Load fills the list through SetText, and Save writes what Text joins
 * back together. There is no index of names: key lookups, key listings and edits ask SectionRanges
 * to parse the headers again and then parse the key lines in between. The ranges are positions in
 * m_lines and go stale once a line is inserted or erased, so the removals work from the back and
 * Set stops after its insertion.
 */
#include "ProfileFile.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s)
{
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// The byte ranges of a two-byte GBK character. A trail byte may equal an ASCII letter (0x41 is
// also 'A'), so case folding has to know which bytes are trails.
bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsGbkTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// "[name]" with optional blanks; anything after the ']' is ignored.
bool ParseSectionHeader(std::string_view line, std::string_view& name)
{
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[')
        return false;
    const auto close = t.find(']');
    if (close == std::string_view::npos)
        return false;
    // The name may be empty: "[]" is a header whose name is "". The view points into the caller's
    // line.
    name = Trim(t.substr(1, close - 1));
    return true;
}

// "key=value"; blank lines, comments (';') and lines without '=' or without a key are not keys.
bool ParseKeyLine(std::string_view line, std::string_view& key, std::string_view& value)
{
    const std::string_view t = Trim(line);
    // A line starting with '[' is no key even when it lacks the ']' that would make it a header.
    if (t.empty() || t.front() == ';' || t.front() == '[')
        return false;
    // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c".
    const auto eq = t.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(t.substr(0, eq));
    if (key.empty())
        return false;
    value = Trim(t.substr(eq + 1));
    // Quotes go after trimming, so blanks inside them survive. The length test keeps a lone quote
    // from counting as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return true;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Owns a descriptor and closes it on every way out; a negative one, from a failed open, is held
// but never closed.
class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int get() const { return m_fd; }
    // Closing can report a late write error, which the destructor would have to drop. m_fd is
    // cleared first so the destructor does not close the same number again. Call it only while a
    // descriptor is held.
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// write may take only part of the data, so this goes on with the rest, and tries again when a
// signal interrupts it.
bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// umask returns the old mask only while setting a new one, so it is set to 0 and put back at once.
// A mask of 022 gives 0644.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool ProfileNamesEqual(std::string_view a, std::string_view b)
{
    // Folding never changes a length, so names of different sizes cannot match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto c = static_cast<unsigned char>(a[i]);
        // Both bytes of a GBK character must match exactly: C4 41 and C4 61 differ, though 'A' and
        // 'a' alone are equal. Skipping the trail also keeps it from being taken for the next
        // lead. A lead byte without a valid trail is compared as a single byte.
        if (IsGbkLead(c) && i + 1 < a.size() && IsGbkTrail(static_cast<unsigned char>(a[i + 1]))) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

bool CProfileFile::Load(const std::string& path)
{
    // Cleared before anything can fail, so a failed load leaves no lines of an earlier file
    // behind.
    m_lines.clear();
    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // Lets the first write create the file. A missing directory gives the same error and also
        // reads as empty; Save then fails when it tries to create its temporary file.
        if (errno == ENOENT)
            return true;
        qWarning("profile: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    std::string text;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            qWarning("profile: cannot read %s: %s", path.c_str(), std::strerror(errno));
            return false;
        }
        if (n == 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    // Split only after the whole file has been read, so a read error never leaves half a file in
    // m_lines.
    SetText(text);
    return true;
}

bool CProfileFile::Save(const std::string& path) const
{
    struct stat existing {};
    // mkstemp creates its file for the owner alone, so the mode has to be set explicitly: the old
    // file's bits, or what a plain new file would get.
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode();
    // The temporary file shares the directory because rename cannot cross file systems. mkstemp
    // fills in the X's in place, so temp then holds the real name.
    std::string temp = path + ".XXXXXX";
    CFd fd(::mkstemp(temp.data()));
    if (fd.get() < 0) {
        qWarning("profile: cannot create a temporary file beside %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // fsync comes before the rename, so the final name does not come to refer to data that has not
    // reached the disk.
    const bool written = WriteAll(fd.get(), Text()) && ::fchmod(fd.get(), mode) == 0 && ::fsync(fd.get()) == 0;
    // Close is tested first so that it runs even after a failed write; the rename happens only
    // when both succeeded. Until then the old file is untouched.
    if (!fd.Close() || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        qWarning("profile: cannot write %s: %s", path.c_str(), std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// "a=1\r\nb" becomes {"a=1", "\r\n"} and {"b", ""}. A final line break adds no empty line, so Text
// gives back exactly the bytes passed in.
void CProfileFile::SetText(std::string_view text)
{
    m_lines.clear();
    while (!text.empty()) {
        const auto nl = text.find('\n');
        if (nl == std::string_view::npos) {
            m_lines.push_back(Line{ std::string(text), "" });
            break;
        }
        const bool crlf = nl > 0 && text[nl - 1] == '\r';
        const std::size_t textEnd = crlf ? nl - 1 : nl;
        m_lines.push_back(Line{ std::string(text.substr(0, textEnd)), crlf ? "\r\n" : "\n" });
        text.remove_prefix(nl + 1);
    }
}

std::string CProfileFile::Text() const
{
    std::string out;
    for (const Line& line : m_lines)
        out += line.text + line.ending;
    return out;
}

// The first line that has an ending decides, even in a file that mixes them; a file without any
// gets "\r\n".
std::string CProfileFile::NewLineEnding() const
{
    for (const Line& line : m_lines) {
        if (!line.ending.empty())
            return line.ending;
    }
    return "\r\n";
}

std::vector<std::pair<std::size_t, std::size_t>> CProfileFile::SectionRanges(std::string_view section) const
{
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    bool inside = false;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        std::string_view name;
        if (!ParseSectionHeader(m_lines[i].text, name))
            continue;
        // Any header ends the open range, whatever its name. The end was set to the last line when
        // the range was opened, which stays right if no header follows.
        if (inside)
            ranges.back().second = i;
        inside = ProfileNamesEqual(name, section);
        // For "one", the lines [one], alpha, beta, [two], [ONE], gamma give {0, 3} and {4, 6}.
        // Lines before the first header belong to no range.
        if (inside)
            ranges.emplace_back(i, m_lines.size());
    }
    return ranges;
}

std::optional<std::string> CProfileFile::Get(std::string_view section, std::string_view key) const
{
    for (const auto& [begin, end] : SectionRanges(section)) {
        for (std::size_t i = begin + 1; i < end; ++i) {
            std::string_view k, v;
            if (ParseKeyLine(m_lines[i].text, k, v) && ProfileNamesEqual(k, key))
                return std::string(v);
        }
    }
    return std::nullopt;
}

std::vector<std::string> CProfileFile::SectionNames() const
{
    std::vector<std::string> names;
    for (const Line& line : m_lines) {
        std::string_view name;
        if (!ParseSectionHeader(line.text, name))
            continue;
        // Names that differ only in ASCII case count as one, and the first spelling is the one
        // listed.
        const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return ProfileNamesEqual(n, name); });
        if (!known)
            names.emplace_back(name);
    }
    return names;
}

std::vector<std::string> CProfileFile::KeyNames(std::string_view section) const
{
    std::vector<std::string> names;
    for (const auto& [begin, end] : SectionRanges(section)) {
        for (std::size_t i = begin + 1; i < end; ++i) {
            std::string_view k, v;
            if (!ParseKeyLine(m_lines[i].text, k, v))
                continue;
            const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return ProfileNamesEqual(n, k); });
            if (!known)
                names.emplace_back(k);
        }
    }
    return names;
}

void CProfileFile::InsertLine(std::size_t at, std::string text)
{
    const std::string ending = NewLineEnding();
    // A last line without an ending must get one first, or the new text would run on in the same
    // line.
    if (at > 0 && m_lines[at - 1].ending.empty())
        m_lines[at - 1].ending = ending;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), Line{ std::move(text), ending });
}

bool CProfileFile::Set(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string_view trimmedKey = Trim(key);
    // Everything is checked before the first change, so a refusal leaves the lines as they were. A
    // value may contain '=', since only the first one in a line splits it.
    if (HasLineBreak(section) || section.find(']') != std::string_view::npos || HasLineBreak(key)
        || HasLineBreak(value) || trimmedKey.empty() || key.find('=') != std::string_view::npos
        || trimmedKey.front() == ';' || trimmedKey.front() == '[')
        return false;

    const auto ranges = SectionRanges(section);
    for (const auto& [begin, end] : ranges) {
        for (std::size_t i = begin + 1; i < end; ++i) {
            std::string_view k, v;
            if (ParseKeyLine(m_lines[i].text, k, v) && ProfileNamesEqual(k, trimmedKey)) {
                // k points into the text being replaced; the right side is built as a separate
                // string before the assignment. Blanks around the old '=' and value are not kept.
                m_lines[i].text = std::string(k) + "=" + std::string(value); // the key keeps its spelling
                return true;
            }
        }
    }
    const std::string line = std::string(trimmedKey) + "=" + std::string(value);
    if (ranges.empty()) {
        InsertLine(m_lines.size(), "[" + std::string(section) + "]");
        InsertLine(m_lines.size(), line);
        return true;
    }
    // After the section's last non-blank line, so blank lines before the next section stay there.
    const auto [begin, end] = ranges.front();
    // Stops right after the header at the latest, so the key cannot land above its own section.
    // For [Net] at 1, Host at 2, a blank at 3 and [UI] at 4, at goes from 4 to 3.
    std::size_t at = end;
    while (at > begin + 1 && Trim(m_lines[at - 1].text).empty())
        --at;
    InsertLine(at, line);
    return true;
}

bool CProfileFile::RemoveKey(std::string_view section, std::string_view key)
{
    const auto ranges = SectionRanges(section);
    bool removed = false;
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
        // Visits second - 1 down to first + 1, never the header. Going backwards, an erase shifts
        // only lines already visited, and earlier ranges keep their positions.
        for (std::size_t i = r->second; i-- > r->first + 1;) {
            std::string_view k, v;
            if (ParseKeyLine(m_lines[i].text, k, v) && ProfileNamesEqual(k, key)) {
                m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
            }
        }
    }
    return removed;
}

bool CProfileFile::RemoveSection(std::string_view section)
{
    const auto ranges = SectionRanges(section);
    // Last range first, so the positions of the earlier ones stay valid. Comments and blank lines
    // up to the next header go with the section.
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r)
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(r->first), m_lines.begin() + static_cast<std::ptrdiff_t>(r->second));
    return !ranges.empty();
}
