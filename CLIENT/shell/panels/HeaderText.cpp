/*
 * Fits the header line into a pixel width by trying texts against the caller's measure and keeping
 * the longest that passes. FitHeaderText picks the form and hands over to FitNameText or
 * FitSignText when a part must be shortened. Both grow a prefix one whole character at a time,
 * through LeadingChars.
 */
#include "HeaderText.h"

namespace {

constexpr std::string_view kEllipsis = "...";

std::string Bracketed(std::string_view text)
{
    std::string out;
    AppendBracketed(out, "(", text, ")");
    return out;
}

} // namespace

bool IsDbcsLeadPair(std::string_view text, std::size_t at)
{
    // A high byte at the very end has no partner and counts as a single character, so no caller
    // steps past the text.
    return at + 1 < text.size() && static_cast<unsigned char>(text[at]) >= 128 && text[at + 1] != '\0';
}

std::string_view LeadingChars(std::string_view text, std::size_t count)
{
    // For the bytes C4 E3 41 and a count of 2, at goes 0, 2, 3 and all three bytes are returned.
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n)
        at += IsDbcsLeadPair(text, at) ? 2 : 1;
    return text.substr(0, at);
}

std::size_t CountChars(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count)
        at += IsDbcsLeadPair(text, at) ? 2 : 1;
    return count;
}

void AppendBracketed(std::string& out, std::string_view open, std::string_view text, std::string_view close)
{
    out.append(open);
    out.append(text);
    out.append(close);
}

void AppendBytes(std::string& out, std::string_view text, std::size_t n)
{
    out.append(text.substr(0, n));
}

std::string FitNameText(const MeasureGbk& measure, int width, std::string_view name, std::string_view state)
{
    std::string result = Bracketed(state);
    const std::size_t chars = CountChars(name);
    // Stops at the first candidate that is too wide, which relies on the width growing with each
    // character.
    for (std::size_t k = 1; k <= chars; ++k) {
        std::string candidate;
        AppendBytes(candidate, name, LeadingChars(name, k).size());
        candidate.append(kEllipsis);
        AppendBracketed(candidate, "(", state, ")");
        if (measure(candidate) > width)
            break;
        result = std::move(candidate);
    }
    return result;
}

std::string FitSignText(const MeasureGbk& measure, int width, std::string_view sign, std::string_view state)
{
    std::string result;
    AppendBracketed(result, "(", kEllipsis, ")");
    AppendBracketed(result, "(", state, ")");
    const std::size_t chars = CountChars(sign);
    for (std::size_t k = 1; k <= chars; ++k) {
        std::string candidate;
        AppendBracketed(candidate, "(", LeadingChars(sign, k), "...)");
        AppendBracketed(candidate, "(", state, ")");
        if (measure(candidate) > width)
            break;
        result = std::move(candidate);
    }
    return result;
}

std::string FitHeaderText(const MeasureGbk& measure, int width, std::string_view name, std::string_view state,
                          std::string_view sign)
{
    const auto fits = [&](const std::string& text) { return measure(text) <= width; };
    const std::string stateOnly = Bracketed(state);
    // An exact fit already counts as too narrow here, and the state then goes without its
    // brackets.
    if (measure(stateOnly) >= width)
        return std::string(state);
    const std::string nameState = std::string(name) + stateOnly;
    if (!fits(nameState))
        return FitNameText(measure, width, name, state);
    // The sign is dropped entirely unless at least "(...)" has room between name and state.
    if (!sign.empty() && !fits(std::string(name) + "(...)" + stateOnly))
        return nameState;
    const std::string full = sign.empty() ? nameState : std::string(name) + Bracketed(sign) + stateOnly;
    if (fits(full))
        return full;
    // The name stays whole, so its width comes off first: of 200 pixels with a 60 pixel name, 140
    // remain for sign and state.
    return std::string(name) + FitSignText(measure, width - measure(name), sign, state);
}
