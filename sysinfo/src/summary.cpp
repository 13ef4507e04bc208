/*
 * Turns system facts and the parsed probe report into the header's CPU, memory and OS labels. Text
 * helpers shorten a processor brand string and an OS version text. CpuLabel, MemoryLabel and
 * OsLabel join those with report values. RefreshSystemLabels writes the three labels and the core
 * count into HeaderLabels, keeping an OS label that no longer equals kOsPlaceholder.
 */
#include "korvex/sysinfo/summary.h"

#include "korvex/text.h"

namespace korvex::sysinfo {

namespace {

constexpr std::size_t kBrandStringLength = 48;

std::string PadSpaces(std::string_view text)
{
    // The surrounding blanks let whole-word patterns such as " CPU " match at the very start and
    // end of the text.
    std::string padded(1, ' ');
    padded += text;
    padded += ' ';
    return padded;
}

std::string CleanAmdName(std::string text)
{
    text = PadSpaces(text);
    const std::string upper = ToUpperAscii(text);
    std::string suffix;
    bool matched = false;
    // When several words occur, the last in table order sets the suffix, e.g. a name with both
    // QUAD and TRIPLE gets X3.
    for (auto [word, mark] : {std::pair{"QUAD", "X4"}, {"DUAL", "X2"}, {"TRIPLE", "X3"}}) {
        if (!Contains(upper, word)) continue;
        suffix = mark;
        matched = true;
    }
    for (std::string_view word : {"Core", "Dual", "Quad", "Triple"}) text = ReplaceAll(text, word, " ");
    // Existing X2, X3 and X4 marks are removed only when a word matched, so the suffix added below
    // is not doubled, e.g. " AMD Athlon 64 X2 Dual Core " gives "AMD Athlon 64 X2".
    if (matched)
        for (std::string_view word : {" X2 ", " X3 ", " X4 "}) text = ReplaceAll(text, word, " ");
    return Trim(CollapseSpaces(text)) + " " + suffix;
}

std::string MemoryRate(std::string_view clock)
{
    const auto value = ReadWholeNumber(clock);
    // Doubles the clock, e.g. 400 gives "800"; a clock ReadWholeNumber rejects gives kPlaceholder.
    return value ? std::to_string(*value * 2) : std::string(kPlaceholder);
}

}  // namespace

std::string ProcessorName(std::string_view brand)
{
    // Only the first kBrandStringLength characters of the brand are used. The padding lets " CPU "
    // and " Processor " match at either end.
    std::string text = PadSpaces(Trim(CollapseSpaces(brand.substr(0, kBrandStringLength))));
    text = ReplaceAll(ReplaceAll(text, " CPU ", " "), " Processor ", " ");
    text = ReplaceAll(text, "-", " ");
    if (Contains(ToUpperAscii(text), "AMD")) text = CleanAmdName(std::move(text));
    text = StripParentheses(text);
    if (const auto at = text.find('@'); at != std::string::npos) text = Trim(text.substr(0, at));
    text = Trim(CollapseSpaces(text));
    return text.empty() ? std::string(kPlaceholder) : text;
}

std::string OsShortName(std::string_view version_text)
{
    std::string text = StripParentheses(version_text);
    // Replacements run in table order. Most patterns end in a blank, so only words followed by a
    // blank are removed, and "Windows " is shortened to "Win ".
    constexpr std::pair<std::string_view, std::string_view> kReplacements[] = {
        {"x32 ", " "}, {"x86 ", " "},       {"x64 ", " "},        {"IA64 ", " "}, {"Edition ", " "},
        {"MS ", " "},  {"Microsoft ", " "}, {". ", " "},          {", ", " "},    {" v ", " "},
        {"Windows ", "Win "}};
    for (const auto& [from, to] : kReplacements) text = ReplaceAll(text, from, to);
    return Trim(CollapseSpaces(text));
}

std::string MemorySizeMB(std::uint64_t total_bytes)
{
    // Converts bytes to mebibytes and adds 2.001 before FormatWhole, e.g. 8 GiB gives 8192 + 2.001
    // = 8194.001.
    return FormatWhole(static_cast<double>(total_bytes) / 1024.0 / 1024.0 + 2.001);
}

std::string MachineKind(const ParsedReport& report, bool portable)
{
    // Without report lines the kind is the placeholder, even though portable comes from the facts.
    if (!report.HasLines()) return std::string(kPlaceholder);
    return portable ? "Portable" : "Desktop";
}

std::string CpuLabel(const SystemFacts& facts, const ParsedReport& report)
{
    return ProcessorName(facts.processor_brand) + " (" + std::to_string(facts.processor_count) + " cores) , " +
           report.CpuClock() + " MHz";
}

std::string MemoryLabel(const SystemFacts& facts, const ParsedReport& report)
{
    const std::string clock = report.MemoryClock();
    // A placeholder clock yields a placeholder rate instead of going through MemoryRate.
    const std::string rate = clock == kPlaceholder ? std::string(kPlaceholder) : MemoryRate(clock);
    return report.MemoryType() + "-" + clock + " (" + rate + ") MHz , " + report.MemoryChannels() +
           "-Channel (" + report.MemoryTimings() + ") , " + MemorySizeMB(facts.total_memory_bytes) + " MByte";
}

std::string OsLabel(const SystemFacts& facts, const ParsedReport& report)
{
    // "x64" is dropped from the system's name only; a kernel release may carry it
    // as part of its own name (6.9.7-x64v3-xanmod1).
    const std::string name = ReplaceAll(OsShortName(facts.os_version_text), "x64", " ");
    std::string text = name + " , " + facts.kernel_release + " , " + (facts.is_64bit ? "64bit" : "32bit") + " , " +
                       MachineKind(report, facts.portable) + " system";
    return Trim(CollapseSpaces(text));
}

void RefreshSystemLabels(HeaderLabels& labels, const SystemFacts& facts, const ParsedReport& report)
{
    labels.cpu = CpuLabel(facts, report);
    labels.memory = MemoryLabel(facts, report);
    if (labels.os == kOsPlaceholder) labels.os = OsLabel(facts, report);
    labels.core_count = static_cast<int>(facts.processor_count);
    labels.core = std::to_string(labels.core_count);
}

}  // namespace korvex::sysinfo
