#include <gtest/gtest.h>

#include <filesystem>

#include "Assistant/KelvaneProjectLink.h"
#include "Assistant/ShellQuoting.h"
#include "Support/TempFolder.h"

namespace kelvane {
namespace {

using testing::TempFolder;

const UUID projectID = UUID::parse("1b5c0000-aaaa-4bbb-8ccc-0123456789ab").value();
constexpr std::string_view upperID = "1B5C0000-AAAA-4BBB-8CCC-0123456789AB";
constexpr std::string_view lowerID = "1b5c0000-aaaa-4bbb-8ccc-0123456789ab";

TEST(ShellQuoting, WrapsAndEscapes) {
    struct Row {
        std::string_view text;
        std::string_view quoted;
    };
    for (const Row& row :
         {Row{"", "''"}, Row{"plain", "'plain'"}, Row{"two words", "'two words'"}, Row{"it's", R"('it'\''s')"},
          Row{"''", R"(''\'''\''')"}, Row{"$HOME `x` \\", R"('$HOME `x` \')"}, Row{"ü\n", "'ü\n'"}}) {
        EXPECT_EQ(shellQuoted(row.text), row.quoted);
    }
}

TEST(KelvaneProjectLink, UrlIsTheSchemeAndTheUpperCaseID) {
    EXPECT_EQ(KelvaneProjectLink::url(projectID).absoluteString(), "kelvane://project/" + std::string(upperID));
}

TEST(KelvaneProjectLink, OpenCommandNamesABundleThreeLevelsUpAndNothingElse) {
    struct Row {
        std::string_view executable;
        std::string_view application;
    };
    for (const Row& row : {
             Row{"/tmp/x/y/z/tool", ""},
             Row{"/tool", ""},
             Row{"/Applications/Kelvane.app/Contents/MacOS/Kelvane", " -a '/Applications/Kelvane.app'"},
             Row{"/Applications/Kelvane.APP/Contents/MacOS/Kelvane", " -a '/Applications/Kelvane.APP'"},
             Row{"/Applications/My Kelvane.app/a/../Contents/MacOS/Kelvane", " -a '/Applications/My Kelvane.app'"},
             Row{"/Tom's/Kelvane.app/Contents/MacOS/Kelvane", R"( -a '/Tom'\''s/Kelvane.app')"},
             Row{"/Applications/Kelvane.app/MacOS/Kelvane", ""},
             Row{"/Applications/Kelvane.app/Contents/more/MacOS/Kelvane", ""},
             Row{"/Applications/Kelvaneapp/Contents/MacOS/Kelvane", ""},
         }) {
        EXPECT_EQ(KelvaneProjectLink::openCommand(projectID, FileURL::fromPath(row.executable)),
                  "/usr/bin/open" + std::string(row.application) + " 'kelvane://project/" + std::string(upperID) + "'")
            << row.executable;
    }
}

TEST(KelvaneProjectLink, OpenCommandFollowsLinksToTheBundle) {
    const TempFolder folder;
    folder.write("Kelvane.app/Contents/bin/kelvane");
    folder.makeFolder("a/b");
    std::filesystem::create_symlink(folder.path("Kelvane.app/Contents/bin/kelvane"), folder.path("a/b/kelvane"));
    EXPECT_EQ(KelvaneProjectLink::openCommand(projectID, folder.url("a/b/kelvane")),
              "/usr/bin/open -a '" + folder.path("Kelvane.app") + "' 'kelvane://project/" + std::string(upperID) + "'");
}

TEST(KelvaneProjectLink, ProjectIDIsReadFromExactLinksOnly) {
    const std::string upper(upperID);
    const std::string lower(lowerID);
    for (const std::string& link :
         {"kelvane://project/" + upper, "kelvane://project/" + lower, "KELVANE://PROJECT/" + upper,
          "Kelvane://Project/" + lower, "kelvane://project/%3" + upper.substr(0, 1) + upper.substr(1),
          "kelvane://proj%65ct/" + upper, KelvaneProjectLink::url(projectID).absoluteString()}) {
        EXPECT_EQ(KelvaneProjectLink::projectID(link), projectID) << link;
    }
    for (const std::string& link : {
             std::string(),
             std::string("kelvane"),
             std::string("kelvane://"),
             std::string("kelvane://project"),
             std::string("kelvane://project/"),
             "kelvane://project/" + upper + "/",
             "kelvane://project/" + upper + "/x",
             "kelvane://project//" + upper,
             "kelvane://project/" + upper + "?x=1",
             "kelvane://project/" + upper + "?",
             "kelvane://project/" + upper + "#x",
             "kelvane://project/" + upper + "#",
             "kelvane://user@project/" + upper,
             "kelvane://user:word@project/" + upper,
             "kelvane://@project/" + upper,
             "kelvane://project:80/" + upper,
             "kelvane://project:/" + upper,
             "kelvane://project%3A80/" + upper,
             "kelvane://project%2F" + upper,
             "kelvane://project/" + upper + "%2F",
             "kelvane://project/" + upper + "%3Fx",
             "kelvane://project/%" + upper,
             "kelvane://projects/" + upper,
             "kelvane:project/" + upper,
             "kelvane:/project/" + upper,
             "kelvanes://project/" + upper,
             "file:///project/" + upper,
             "kelvane://project/" + upper.substr(1),
             "kelvane://project/" + upper + "0",
             "kelvane://project/{" + upper + "}",
             " kelvane://project/" + upper,
             "kelvane://project/" + upper + " ",
         }) {
        EXPECT_EQ(KelvaneProjectLink::projectID(link), std::nullopt) << link;
    }
}

TEST(KelvaneProjectLink, RunningExecutableIsThisProgram) {
    EXPECT_EQ(KelvaneProjectLink::runningExecutable().path(), std::filesystem::read_symlink("/proc/self/exe").string());
}

}  // namespace
}  // namespace kelvane
