// The ripping mode: loads and conditions the recording, walks its pulse list offering every position
// to the rippers in a fixed order, and writes what they recognise as a TSX file.
#include "app/RipDriver.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/CswExport.h"
#include "app/FrontEnds.h"
#include "app/Modes.h"
#include "app/RipSession.h"
#include "app/RunReport.h"
#include "app/Settings.h"
#include "app/TapeExports.h"
#include "app/WideRecording.h"
#include "console/Console.h"
#include "tzx/Blocks.h"
#include "tzx/SafeTapeFile.h"
#include "tzx/TZX_Class.h"
#include "wav/ResampledStream.h"
#include "wav/WAV_Class.h"
#include "wav/WavFileSamples.h"

namespace {

constexpr const char* kTapeDescription = "Tape ripped by CASRIP v0.8.3b @brolek51";

// Whether the recording loaded and can be ripped; prints the header, or the error line.
bool checkRecording(const WAV_Class& wav, std::string& failure) {
    if (wav.getSampleCount() == 0) {
        failure = printRunError(" Error loading WAV file...", wav.getLoadError());
        return false;
    }
    std::cout << "\n";
    wav.printHeader();
    if (!wav.isSupportedFormat()) {
        std::cout << "\n";
        failure = printRunError(" WAV file must be in PCM/Mono and 8/16bits mode...");
        return false;
    }
    std::cout << "\n";
    return true;
}

// Whether the run reads the samples again at the file's resolution: the front ends that decide the
// levels themselves, and the pictures of the page.
bool readsSamplesAgain() {
    return effectiveFrontEnd() != FrontEnd::Standard || !settings.htmlFileName.empty();
}

// The front ends that read the samples again at the file's resolution need a file they can read again:
// a recording that comes through a pipe (or another file that is no regular one) is copied to a
// temporary file, which the load then reads instead. Returns the name to load; an empty one after the
// error line, when the copy could not be written whole.
std::string fileToLoad(LoadedRecording& loaded) {
    const std::string& name = settings.wavFileName;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    if (!readsSamplesAgain() || error || !std::filesystem::exists(status) ||
        std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status))
        return name;
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return name;
    loaded.copy = TemporaryCopy::of(in);
    if (!loaded.copy)
        return name;
    if (!loaded.copy->complete()) {
        loaded.failure = printRunError(" Error loading WAV file...");
        return {};
    }
    return loaded.copy->fileName();
}

// The recording through the canonical reader, or through the wide one when -ch chose a signal; for the
// front ends other than the default one also the stream of its samples at the file's resolution, where
// the file can be read again.
LoadedRecording loadRecording() {
    LoadedRecording loaded;
    const std::string fileName = fileToLoad(loaded);
    if (fileName.empty())
        return loaded;
    std::error_code error;
    const bool fullResolution = readsSamplesAgain() && std::filesystem::is_regular_file(fileName, error);
    if (settings.channel != ChannelChoice::None) {
        loadWideRecording(fileName, settings.channel, fullResolution, loaded);
        return loaded;
    }
    // Several threads read the file, as many as the conditioning uses.
    loaded.wav.emplace();
    WAV_Class& wav = *loaded.wav;
    wav.setChunkPlan(ChunkPlan{settings.threads, 0});
    wav.load(fileName);
    if (wav.getSampleCount() != 0) {
        loaded.fileHeader = wav.getHeader();
        loaded.samples = wav.getSampleCount();
    }
    if (!checkRecording(wav, loaded.failure)) {
        loaded.wav.reset();
        return loaded;
    }
    if (fullResolution) {
        const WavHeader& header = wav.getHeader();
        PcmFrames frames;
        frames.dataOffset = WavHeader::kSize;
        frames.frameCount = wav.getSampleCount();
        frames.bitsPerSample = header.BitsxSample;
        loaded.fullResolution = WavFileSamples::open(fileName, frames, header.SamplesxSec);
    }
    return loaded;
}

// The recording as the report shows it: the file's own header.
JsonReport::Recording reportedRecording(const LoadedRecording& loaded) {
    JsonReport::Recording recording;
    recording.fileName = settings.wavFileName;
    if (loaded.fileHeader) {
        recording.headerRead = true;
        recording.sampleRate = loaded.fileHeader->SamplesxSec;
        recording.bitsPerSample = loaded.fileHeader->BitsxSample;
        recording.channels = loaded.fileHeader->Channels;
        recording.samples = loaded.samples;
    }
    return recording;
}

// How many of the samples that the rippers saw make one of the file's: more than 1 where the front end
// ripped a recording at a low rate at a multiple of it.
uint32_t ripRateFactor(const WAV_Class& wav, const LoadedRecording& loaded) {
    if (!loaded.fileHeader || loaded.fileHeader->SamplesxSec == 0)
        return 1;
    return wav.getHeader().SamplesxSec / loaded.fileHeader->SamplesxSec;
}

// The report counts its sample positions in the samples the rippers saw; where they saw the recording at
// another rate than its file's, the report gives that rate and count, so its seconds are those of the
// file.
void reportRippedRate(JsonReport& report, const WAV_Class& wav, const LoadedRecording& loaded) {
    if (ripRateFactor(wav, loaded) <= 1)
        return;
    JsonReport::Recording recording = report.getRecording();
    recording.sampleRate = wav.getHeader().SamplesxSec;
    recording.samples = wav.getSampleCount();
    report.setRecording(recording);
}

// The pictures of the page: the stretches around the first events of each kind, with the front end's
// level decision (the samples as the rippers saw them) and the samples read again from the file at its
// resolution (none where it could not be opened again), at the rate the rippers saw.
EventPictures pictureEvents(const std::vector<BlockRecord>& records, const WAV_Class& wav,
                            const LoadedRecording& loaded) {
    EventPictures pictures(records, *wav.getPulses(), wav.getSampleCount());
    if (pictures.getPictures().empty())
        return pictures;
    if (wav.hasSignedSamples()) {
        pictures.takeLevels(reinterpret_cast<const int8_t*>(wav.getSamples()), wav.getSampleCount());
    } else {
        std::vector<int8_t> levels(wav.getSampleCount());
        for (uint64_t i = 0; i < levels.size(); ++i)
            levels[i] = static_cast<int8_t>(wav.getSamples()[i] ^ 0x80);
        pictures.takeLevels(levels.data(), levels.size());
    }
    if (const SampleStream* fileSamples = loaded.fullResolution.get()) {
        const ResampledStream samples(*fileSamples, ripRateFactor(wav, loaded));
        pictures.takeSamples([&samples](uint64_t first, std::span<float> out) { samples.read(first, out); });
    }
    return pictures;
}

// The rip itself; the report gets what the run finds, or the error that ends it, and the page its
// pictures.
int rip(JsonReport& report, TZX_Class& tape, std::optional<EventPictures>& pictures) {
    LoadedRecording loaded = loadRecording();
    report.setRecording(reportedRecording(loaded));
    if (!loaded.wav) {
        report.setError(loaded.failure);
        return 1;
    }
    WAV_Class& wav = *loaded.wav;
    wav.setChunkPlan(ChunkPlan{settings.threads, 0});
    tape.addBlock(std::make_unique<TZX_Blocks::Block30>(kTapeDescription));
    tape.addBlock(makeArchiveInfo());
    try {
        conditionRecording(wav, loaded.fullResolution.get());
    } catch (const IntermediateSaveFailed& failed) {
        report.setError(printRunError(" Error writing WAV file '" + failed.fileName + "'..."));
        return 1;
    }
    reportRippedRate(report, wav, loaded);

    // The rippers keep references into the recording, which outlives them.
    RipSession session(wav, tape);
    session.keepRecords(runReportsAsked());
    std::cout << "Detecting pulse lengths..."
              << "\n\n";
    printReportLine(ReportPrefix::start, "START RIPPING =========================");
    printReportLine(ReportPrefix::detect, "START DETECTING BLOCK");
    session.ripAll();
    session.dropTrailingSilence();
    if (runReportsAsked())
        report.setBlocks(session.getRecords());
    if (!settings.htmlFileName.empty())
        pictures = pictureEvents(report.getBlocks(), wav, loaded);

    if (!saveTapeReplacing(tape, settings.tsxFileName)) {
        report.setError(printRunError(" Error writing TSX file..."));
        return 1;
    }
    printReportLine(ReportPrefix::end, "END RIPPING ==========================");
    std::string failure;
    int exitCode = writeTapeExports(tape, failure);
    exitCode = writeCswOfRecording(wav, failure) != 0 ? 1 : exitCode;
    report.setError(failure);
    return exitCode;
}

} // namespace

std::unique_ptr<TZX_Blocks::Block32> makeArchiveInfo() {
    return std::make_unique<TZX_Blocks::Block32>(std::vector<std::pair<uint8_t, std::string>>{
        {0x00, "[Full title]"},
        {0x01, "[Software house/publisher]"},
        {0x02, "[Autor(s)]"},
        {0x03, "[Year of publication]"},
        {0x04, "[Language]"},
        {0x05, "[Game/utility type]"},
        {0x06, "[Price]"},
        {0x07, "[Protection scheme/loader]"},
        {0x08, "[Origin]"},
    });
}

int ripRecording() {
    JsonReport report = reportOfRun();
    TZX_Class tape;
    std::optional<EventPictures> pictures;
    const int exitCode = rip(report, tape, pictures);
    // After a failed rip the report is written where it can be; it changes nothing when it cannot.
    if (!writeRunReport(report, pictures ? &*pictures : nullptr, &tape) && exitCode == 0) {
        Console::printErrorLine(" Error writing report file...");
        return 1;
    }
    return exitCode;
}

void ripWav() {
    const int exitCode = ripRecording();
    std::cout.flush();
    std::exit(exitCode);
}
