// Files from elsewhere that try to hurt the tool: nesting, sizes, compression and texts meant to
// exhaust memory, stack or time. Each goes through the tool end to end
// with its memory limited, so that a regression fails instead of swapping; the big inputs are
// made here, not kept in the repository.
#include "CliFolderTest.h"
#include "CliRunner.h"
#include "transfer/Base64.h"
#include "transfer/Gzip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

namespace {

const std::string kPwd = "s3cret-口令";
const std::string kHead = R"({"format":"zembrix-export","version":1,)";
// What the tool may take for an input that holds no attachment, and the limit of its address
// space (the libraries and the locale data map far more than they use).
constexpr long kSmallPeakKiB = 64 * 1024;
constexpr uint64_t kAddressSpace = uint64_t(512) << 20;

std::string Repeat(const std::string& S, std::size_t N)
{
    std::string out;
    out.reserve(S.size() * N);
    for (std::size_t i = 0; i < N; ++i)
        out += S;
    return out;
}

std::string XmlEntry(const std::string& Title, const std::string& More = "")
{
    return "<Entry><String><Key>Title</Key><Value>" + Title + "</Value></String>" + More + "</Entry>";
}

std::string Xml(const std::string& Meta, const std::string& Groups)
{
    return "<KeePassFile><Meta>" + Meta + "</Meta><Root><Group><Name>r</Name>" + Groups + "</Group></Root></KeePassFile>";
}

class HostileInput : public TCliFolderTest {
protected:
    std::string NewBox()
    {
        const std::string box = Path("box.zmb");
        EXPECT_EQ(RunCli({"create", box}, kPwd + "\n").Code, 0);
        return box;
    }
};

TEST_F(HostileInput, ImportRefusesWhatABoxCannotTakeInBoundedMemoryAndWritesNothing)
{
    const std::string box = NewBox();
    const std::string before = ReadFile(box);
    // A pooled binary that unpacks to 64 MiB, which 40 entries share: 2.5 GiB to store.
    const std::string pool = EncodeBase64(GzipCompress(std::string(std::size_t(64) << 20, '\0')));
    std::string shared;
    for (int i = 0; i < 40; ++i)
        shared += XmlEntry("e" + std::to_string(i), R"(<Binary><Key>f</Key><Value Ref="0"/></Binary>)");
    std::string folders;
    for (int i = 4; i < 20004; ++i)
        folders += (i > 4 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"parent":)" +
                   std::to_string(i == 4 ? 1 : i - 1) + R"(,"name":"f","sort":1})";
    std::string members;
    for (int i = 0; i < 2000; ++i)
        members += ",\"x" + std::to_string(i) + "\":\"" + std::string(4096, 'm') + "\"";
    std::string trailer = GzipCompress(kHead + R"("web":[{"folder":1,"title":"t"}]})");
    trailer.replace(trailer.size() - 4, 4, "\xFF\xFF\xFF\x7F"); // claims 2 GiB

    const struct TCase {
        std::string Name, Text, InErr;
    } cases[] = {
        {"nested.json", kHead + "\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
         "line 1, column 107: values nest deeper than 64 levels"},
        {"pooled.xml.gz",
         GzipCompress(Xml(R"(<Binaries><Binary ID="0" Compressed="True">)" + pool + "</Binary></Binaries>", shared)),
         "the attachments take more than 2147483648 bytes together"},
        {"big.json.gz",
         GzipCompress(kHead + R"("notes":[{"folder":3,"title":"t","body":")" + std::string(std::size_t(64) << 20, 'a') +
                      "\"}]}"),
         "notes[0]: its texts and values take more than 4194304 bytes"},
        {"trailer.json.gz", trailer, "gzip-packed, but the stream is damaged or cut short"},
        {"groups.xml", Xml("", Repeat("<Group><Name>g</Name>", 10000) + XmlEntry("deep") + Repeat("</Group>", 10000)),
         "groups nest deeper than 65 levels"},
        {"elements.xml", Xml("", Repeat("<x>", 10000) + Repeat("</x>", 10000)), "elements nest deeper than 256 levels"},
        {"chain.json", kHead + "\"folders\":[" + folders + "],\"web\":[{\"folder\":20003,\"title\":\"deep\"}]}",
         "folders[63]: the folder \"<网上信息>/f/f/f/f"},
        {"field.csv", "Group,Title,Notes\n<网上信息>,t,\"" + std::string(5000000, 'a') + "\"\n",
         "line 2: a field takes more than 4194304 bytes"},
        {"fields.csv", "Title,Notes\n" + Repeat("a,", 100000) + "\n", "line 2: the row has more than 1024 fields"},
        {"members.json", kHead + R"("web":[{"folder":1,"title":"t")" + members + "}]}",
         "web[0]: its texts and values take more than 4194304 bytes"},
        {"attribute.xml", "<KeePassFile x=\"" + std::string(20 << 20, 'a') + "\"/>",
         "line 1: a tag, comment or instruction longer than 65536 bytes"},
        {"laughs.xml",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE k [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n"
         "<KeePassFile><Root><Group><Name>&b;</Name></Group></Root></KeePassFile>",
         "line 2: a document type declaration"},
        // Texts a box would keep cut at the NUL, and a size that does not match the data.
        {"nul.json", kHead + R"("web":[{"folder":1,"title":"t","password":"Secret\u0000Tail"}]})",
         "web[0].password: the text holds a NUL character"},
        {"nul.csv", std::string("Title,Password\nt,\"Secret\0Tail\"\n", 30), "line 2: the field \"Password\" holds a NUL"},
        {"nul.xml", Xml("", XmlEntry("t", "<String><Key>Password</Key><Value>Secret&#0;Tail</Value></String>")),
         "line 1: the string \"Password\" holds a NUL character"},
        {"size.json", kHead + R"("notes":[{"folder":3,"title":"n","attachments":[{"name":"a","size":10,"data":"YWJj"}]}]})",
         "notes[0].attachments[0].size: 10 bytes, but the data holds 3"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(Path(c.Name), c.Text);
        const TCliResult r = RunCli({"import", box, Path(c.Name)}, kPwd + "\n", kAddressSpace);
        EXPECT_EQ(r.Code, 1) << r.Err;
        EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;
        EXPECT_NE(r.Err.find(Path(c.Name) + ": "), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find(c.InErr), std::string::npos) << r.Err;
        EXPECT_LT(r.PeakKiB, kSmallPeakKiB);
        EXPECT_EQ(ReadFile(box), before);
    }
}

// What a box can take is taken: a long field in time that grows with its length, and a large
// attachment (packed small) within twice its size and a little more.
TEST_F(HostileInput, LongTextsAndLargeAttachmentsImportInBoundedTimeAndMemory)
{
    const std::string box = NewBox();
    WriteFile(Path("field.csv"), "Group,Title,Notes\n<网上信息>,long,\"" + std::string(4000000, 'a') + "\"\n");
    const auto start = std::chrono::steady_clock::now();
    TCliResult r = RunCli({"import", box, Path("field.csv")}, kPwd + "\n", kAddressSpace);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_LT(seconds, 15) << "a 4 MB field took as long as reading it over and over";
    EXPECT_LT(r.PeakKiB, kSmallPeakKiB);
    EXPECT_EQ(RunCli({"show", box, "long", "-a", "comments"}, kPwd + "\n").Out, std::string(4000000, 'a') + "\n");

    // Bytes that do not compress, so the stored blob is as large as the file: compressing and
    // enciphering must not each hold a copy of their own.
    const std::size_t size = std::size_t(96) << 20;
    std::string content(size, '\0');
    std::mt19937_64 random(11);
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t v = random();
        std::memcpy(&content[i], &v, 8);
    }
    const std::string pool = EncodeBase64(GzipCompress(content));
    content.clear();
    content.shrink_to_fit();
    WriteFile(Path("file.xml"),
              Xml(R"(<Binaries><Binary ID="7" Compressed="True">)" + pool + "</Binary></Binaries>",
                  "<Group><Name>files</Name>" +
                      XmlEntry("with a file", R"(<Binary><Key>big.bin</Key><Value Ref="7"/></Binary>)") + "</Group>"));
    r = RunCli({"import", box, Path("file.xml")}, kPwd + "\n", kAddressSpace);
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_LT(r.PeakKiB, long(2 * size / 1024) + kSmallPeakKiB);
    EXPECT_NE(r.Out.find("<通用数据>/files  with a file  [1 attachment]"), std::string::npos) << r.Out;
    r = RunCli({"attach", "ls", box, "with a file"}, kPwd + "\n");
    EXPECT_NE(r.Out.find(std::to_string(size)), std::string::npos) << r.Out;
    EXPECT_EQ(RunCli({"verify", box}, kPwd + "\n").Code, 0);
}

} // namespace
