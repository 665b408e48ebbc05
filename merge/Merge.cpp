/*
 * Runs a merge from arguments to exit code. Each input becomes a take, the takes are aligned
 * against a reference, one choice is made for each aligned block, and the merged tape is built
 * from those choices. The table is printed before the tape is saved, so the decisions can be read
 * even when saving fails; the JSON, CAS and TAP files follow and depend on the tape's success. A
 * failure gives 1, otherwise the outcome decides between 0 and 2.
 */
#include "merge/Merge.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <optional>

#include "console/Console.h"
#include "merge/BlockAlignment.h"
#include "merge/BlockChoice.h"
#include "merge/MergeOptions.h"
#include "merge/MergeTable.h"
#include "merge/MergedTape.h"
#include "merge/Take.h"
#include "merge/TakeRips.h"
#include "tzx/CasWriter.h"
#include "tzx/SafeFileOutput.h"
#include "tzx/SafeTapeFile.h"
#include "tzx/TapWriter.h"

namespace fs = std::filesystem;

namespace {

// Gives back the exit code 1, so a caller in the run can print and leave in one statement.
// writeExport ignores the value and reports failure by its own false.
int fail(const std::string& message) {
    Console::printErrorLine(message);
    std::cout.flush();
    return 1;
}

// Only the extension decides, in either case: "SIDE.TSX" counts as a tape, and whatever does not
// match is ripped as a recording. The unsigned char parameter matters because std::tolower is
// undefined for negative values.
bool isTapeFile(const std::string& name) {
    std::string extension = fs::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".tsx" || extension == ".tzx";
}

struct ExportFormat {
    const char* name;
    const char* blockKind;
    TapeExport (*build)(const TZX_Class&);
};

// Warns of each block the format cannot hold, then writes the rest. Skipped blocks alone do not
// make the export fail; having nothing to write does, and then no file is made.
bool writeExport(const ExportFormat& format, const TZX_Class& tape, const std::string& fileName) {
    const TapeExport result = format.build(tape);
    for (const TapeExport::SkippedBlock& skipped : result.skipped) {
        Console::printWarningTag();
        // setw holds for the next output only, but the base, the case and the fill stay on
        // std::cout, so they are put back here; otherwise the index of the next warning would come
        // out in hex.
        std::cout << ": Block [" << skipped.index << "] #" << std::hex << std::uppercase << std::setw(2)
                  << std::setfill('0') << static_cast<unsigned>(skipped.id) << std::setfill(' ') << std::dec
                  << std::nouppercase << " left out of the " << format.name << " file: " << skipped.reason
                  << "\n";
    }
    if (result.blocksWritten == 0) {
        fail(std::string(" No ") + format.blockKind + " block to write to the " + format.name + " file...");
        return false;
    }
    if (!writeTapeExport(result, fileName)) {
        fail(std::string(" Error writing ") + format.name + " file '" + fileName + "'...");
        return false;
    }
    std::cout << format.name << " file '" << fileName << "' written: " << result.blocksWritten << " "
              << format.blockKind << (result.blocksWritten == 1 ? " block" : " blocks") << ".\n";
    return true;
}

// The takes from the inputs: tapes read with their reports, recordings ripped into `scratch`.
std::optional<std::vector<Take>> readTakes(const MergeOptions& options, std::optional<ScratchFolder>& scratch,
                                           std::string& problem) {
    // Filled with one take for each input in input order, so take number i + 1 in all messages is
    // the input at index i. The first input that fails ends the reading.
    std::vector<Take> takes;
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        const std::string& input = options.inputs[i];
        std::optional<Take> take;
        if (isTapeFile(input)) {
            take = loadTake(input, input, reportBeside(input), problem);
        } else {
            // The folder is made at the first recording and shared by the later ones; a run on
            // tapes alone makes none. The caller owns it, so it outlives this function.
            if (!scratch) {
                scratch.emplace();
                if (scratch->path().empty()) {
                    problem = " Cannot make a temporary folder for the rips...";
                    return std::nullopt;
                }
            }
            // Named by position, not by the recording's name, so a/side.wav and b/side.wav cannot
            // overwrite each other's rips.
            const std::string base = (fs::path(scratch->path()) / ("take" + std::to_string(i + 1))).string();
            std::cout << "Ripping take " << (i + 1) << ": " << input << "\n";
            std::cout.flush();
            if (!ripTake(casripBesideMerge(), options.ripSwitches, input, base + ".tsx",
                         base + ".report.json", base + ".log", problem))
                return std::nullopt;
            take = loadTake(input, base + ".tsx", base + ".report.json", problem);
        }
        if (!take)
            return std::nullopt;
        takes.push_back(std::move(*take));
    }
    return takes;
}

} // namespace

int runCasripMerge(const std::vector<std::string>& args) {
    std::string error;
    const std::optional<MergeOptions> options = readMergeArguments(args, error);
    if (!options)
        return fail(error);
    if (options->showUsage) {
        printMergeUsage();
        return 0;
    }
    std::optional<ScratchFolder> scratch;
    const std::optional<std::vector<Take>> takes = readTakes(*options, scratch, error);
    if (!takes)
        return fail(error);

    // There is at least one take here: an empty input list is accepted only together with the
    // usage page, which has returned above.
    const size_t reference = referenceTake(*takes);
    const std::vector<AlignedBlock> aligned = alignTakes(*takes, reference);
    const std::vector<BlockChoice> choices =
        chooseBlocks(*takes, aligned, preferenceOrder(takes->size(), reference));
    TZX_Class merged;
    // buildMergedTape fills `merged` while it gives the outcome its tape indices, so `merged` must
    // not be saved or exported before this statement.
    MergeOutcome outcome{*takes,
                         reference,
                         aligned,
                         choices,
                         buildMergedTape(*takes, reference, aligned, choices, merged),
                         options->tapeFile};
    printMergeTable(outcome);
    if (!saveTapeReplacing(merged, options->tapeFile))
        return fail(" Error writing TSX file '" + options->tapeFile + "'...");
    std::cout << "Merged tape '" << options->tapeFile << "' written: " << merged.getNumBlocks()
              << " blocks.\n";
    if (!options->jsonFile.empty()) {
        // Made before the exports, so the exit code inside the document speaks of the blocks alone
        // and not of a CAS or TAP file that fails later.
        const std::string document = mergeJson(outcome);
        if (!writeFileReplacing(options->jsonFile, [&document](std::ostream& out) {
                out << document;
                return static_cast<bool>(out);
            }))
            return fail(" Error writing JSON file '" + options->jsonFile + "'...");
    }
    // writeExport stands to the left of && below, so the TAP file is still tried after the CAS
    // file has failed, and one failure is enough for exit code 1.
    bool exported = true;
    if (!options->casFile.empty())
        exported = writeExport({"CAS", "MSX", exportCas}, merged, options->casFile) && exported;
    if (!options->tapFile.empty())
        exported = writeExport({"TAP", "standard speed", exportTap}, merged, options->tapFile) && exported;
    if (!exported)
        return 1;
    std::cout << "\n";
    return outcome.exitCode();
}
