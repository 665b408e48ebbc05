// Opens the page of every end-to-end case (left by report_e2e_runner with its report) in headless
// Chromium, all in one run: a page of our own holds them in frames and, once they have loaded, writes
// what their DOM holds into its own, which the browser dumps. Every page must load without a message on
// the console, and hold one timeline entry per block of its report and one picture for each event
// shown (the first of each kind, up to the page's number). A second run takes a screenshot of one case's
// page. Exit code 77 (skipped) where Chromium is missing.
//
// Usage: browser_pages PAGES_DIR OUT_DIR SCREENSHOT_CASE

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "report/EventPictures.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

const char* const kChromium = "/usr/bin/chromium";

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string quoted(const std::string& text) {
    return "'" + std::regex_replace(text, std::regex("'"), "'\\''") + "'";
}

// Runs Chromium headless with a profile of its own on `url`; its standard output and error go to files.
int runChromium(const fs::path& outDir, const std::string& name, const std::string& switches,
                const std::string& url) {
    const fs::path profile = outDir / ("profile-" + name);
    fs::remove_all(profile);
    std::string command =
        std::string("timeout 180 ") + kChromium +
        " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
        " --disable-component-update --disable-sync --user-data-dir=" +
        quoted(profile.string()) + (geteuid() == 0 ? " --no-sandbox" : "") + " " + switches + " " +
        quoted(url) + " > " + quoted((outDir / (name + ".out")).string()) + " 2> " +
        quoted((outDir / (name + ".err")).string());
    const int status = std::system(command.c_str());
    fs::remove_all(profile);
    return status;
}

// What a page's DOM must hold, from its report.
struct Expected {
    size_t blocks = 0;
    size_t pictures = 0;
};

Expected expectedOf(const json& report) {
    Expected expected;
    std::map<std::string, size_t> perKind;
    for (const json& block : report["blocks"]) {
        ++expected.blocks;
        for (const json& event : block["events"])
            ++perKind[event["kind"].get<std::string>()];
    }
    for (const auto& [kind, count] : perKind)
        expected.pictures += std::min(count, EventPictures::kPicturesPerKind);
    return expected;
}

constexpr const char* kDriverScript = R"(
window.addEventListener('load', function () {
  var results = {};
  document.querySelectorAll('iframe').forEach(function (frame) {
    var doc = frame.contentDocument;
    results[frame.dataset.name] = doc ? {
      timeline: doc.querySelectorAll('svg.timeline rect.block').length,
      rows: doc.querySelectorAll('table.blocks tbody tr').length,
      figures: doc.querySelectorAll('figure.event').length,
      pictures: doc.querySelectorAll('figure.event svg.picture').length
    } : null;
  });
  document.getElementById('results').textContent = JSON.stringify(results);
});
)";

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cout << "usage: browser_pages PAGES_DIR OUT_DIR SCREENSHOT_CASE\n";
        return 2;
    }
    if (access(kChromium, X_OK) != 0) {
        std::cout << "Chromium not found at " << kChromium << ": the pages were not opened in a browser\n";
        return 77;
    }
    const fs::path pagesDir = fs::absolute(argv[1]);
    const fs::path outDir = fs::absolute(argv[2]);
    const std::string screenshotCase = argv[3];
    fs::create_directories(outDir);

    std::map<std::string, Expected> expected;
    for (const auto& entry : fs::directory_iterator(pagesDir))
        if (entry.path().extension() == ".html")
            expected[entry.path().stem().string()] =
                expectedOf(json::parse(readAll(fs::path(entry.path()).replace_extension(".json"))));
    if (expected.empty()) {
        std::cout << "no pages in " << pagesDir << "\n";
        return 1;
    }

    std::string driver =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n<pre id=\"results\">"
        "pending</pre>\n";
    for (const auto& [name, unused] : expected)
        driver += "<iframe data-name=\"" + name + "\" src=\"file://" +
                  (pagesDir / (name + ".html")).string() + "\"></iframe>\n";
    driver += std::string("<script>") + kDriverScript + "</script>\n</body></html>\n";
    const fs::path driverFile = outDir / "all_pages.html";
    std::ofstream(driverFile) << driver;

    bool ok = true;
    runChromium(outDir, "dom", "--allow-file-access-from-files --enable-logging=stderr --v=0 --dump-dom",
                "file://" + driverFile.string());
    // Every message any page writes on the console shows in the log as a CONSOLE line.
    std::istringstream log(readAll(outDir / "dom.err"));
    for (std::string line; std::getline(log, line);)
        if (line.find(":CONSOLE") != std::string::npos) {
            std::cout << "console: " << line << "\n";
            ok = false;
        }
    const std::string dom = readAll(outDir / "dom.out");
    std::smatch match;
    if (!std::regex_search(dom, match, std::regex("<pre id=\"results\">([^<]*)</pre>"))) {
        std::cout << "the browser dumped no results\n";
        return 1;
    }
    const json results =
        json::parse(std::regex_replace(match[1].str(), std::regex("&amp;"), "&"), nullptr, false);
    if (!results.is_object()) {
        std::cout << "the pages were not read: " << match[1] << "\n";
        return 1;
    }
    for (const auto& [name, want] : expected) {
        const auto got = results.find(name);
        if (got == results.end() || !got->is_object()) {
            std::cout << name << ": not loaded\n";
            ok = false;
            continue;
        }
        const auto expect = [&](const char* what, size_t wanted) {
            if ((*got)[what] != wanted) {
                std::cout << name << ": " << (*got)[what] << " " << what << ", " << wanted << " expected\n";
                ok = false;
            }
        };
        expect("timeline", want.blocks);
        expect("rows", want.blocks);
        expect("figures", want.pictures);
        expect("pictures", want.pictures);
    }
    std::cout << expected.size() << " pages opened\n";

    const fs::path screenshot = outDir / (screenshotCase + ".png");
    fs::remove(screenshot);
    runChromium(outDir, "screenshot",
                "--hide-scrollbars --window-size=1280,1500 --screenshot=" + quoted(screenshot.string()),
                "file://" + (pagesDir / (screenshotCase + ".html")).string());
    if (!fs::exists(screenshot) || fs::file_size(screenshot) < 10000) {
        std::cout << "no screenshot of " << screenshotCase << "\n";
        ok = false;
    } else {
        std::cout << "screenshot: " << screenshot.string() << "\n";
    }
    return ok ? 0 : 1;
}
