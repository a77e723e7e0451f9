#pragma once
// Company codes as the server keeps them: 32-bit integers. Free of Qt, so
// that recall-host, which loads no Qt of its own, parses --empresa
// exactly as recall-report does.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace recall::session {

// Said in every refusal of a company code.
inline constexpr const char *kCompanyCodeRule = "um número inteiro de -2147483648 a 2147483647";

// The company a number names: rounded half away from zero, as both servers
// once rounded it; none when it is not finite or falls outside the 32-bit
// range (a server would wrap it or read it as "all companies").
inline std::optional<std::int32_t> companyCode(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::round(value);
    if (whole < -2147483648.0 || whole > 2147483647.0)
        return std::nullopt;
    return static_cast<std::int32_t>(whole);
}

// A company code given on a command line: an optional sign, decimal digits
// and at most a point followed by zeros ("12", "-3", "12.0"). No blanks,
// grouping, exponent, hexadecimal, "inf" or "nan": what is not plainly a
// whole number in range is refused, not guessed.
inline std::optional<std::int32_t> parseCompanyArgument(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t digitsFrom = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    const std::size_t digitsTo = i;
    if (digitsTo == digitsFrom)
        return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i == text.size())
            return std::nullopt;
        while (i < text.size() && text[i] == '0')
            ++i;
    }
    if (i != text.size())
        return std::nullopt;
    std::int64_t magnitude = 0;
    for (std::size_t d = digitsFrom; d < digitsTo; ++d) {
        magnitude = magnitude * 10 + (text[d] - '0');
        if (magnitude > 2147483648LL)
            return std::nullopt;
    }
    const std::int64_t value = text[0] == '-' ? -magnitude : magnitude;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace recall::session
