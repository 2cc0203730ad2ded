// Boxes whose folders nest deeper than new folders may (older boxes, boxes from elsewhere): every
// reading path sees every entry, without recursion, and a parent chain that loops ends. New
// folders stop at the limit.
#include "CliFolderTest.h"
#include "CliRunner.h"
#include "boxdata/BoxRules.h"
#include "boxdata/DbFileMgr.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

const std::string kPwd = "s3cret-口令";
constexpr int kDepth = 300; // folders below the category

class DeepTree : public TCliFolderTest {
protected:
    void SetUp() override
    {
        TCliFolderTest::SetUp();
        FBox = Path("deep.zmb");
        ASSERT_EQ(RunCli({"create", FBox}, kPwd + "\n").Code, 0);
        // Made through the data layer, which keeps no limit of its own.
        TDbFileMgr box;
        box.OpenDatabase(FBox, kPwd);
        box.BeginUpdate();
        int32_t parent = 1;
        for (int i = 0; i < kDepth; ++i) {
            TZembraFolder f;
            f.ParentID = parent;
            f.Name = "d" + std::to_string(i);
            f.SortCode = 10;
            box.AddFolder(f, parent);
            FChain.push_back(parent);
        }
        TZmbNetItem w;
        w.FolderID = parent;
        w.Caption = "bottom";
        w.UserName = "u";
        w.Password = "123";
        int32_t id = 0;
        box.AddNetItem(w, id);
        // A damaged chain: two folders that are each other's parent, one that is its own.
        int32_t a = 0, b = 0, c = 0;
        box.AddFolder({0, 1, "a", 10}, a);
        box.AddFolder({0, a, "b", 10}, b);
        box.AddFolder({0, 1, "c", 10}, c);
        box.MoveFolder(a, b);
        box.MoveFolder(c, c);
        box.EndUpdate();
        box.CloseDatabase();
    }

    TCliResult Ok(const std::vector<std::string>& Args, int Code = 0)
    {
        const TCliResult r = RunCli(Args, kPwd + "\n");
        EXPECT_EQ(r.Code, Code) << Args[0] << ": " << r.Err;
        return r;
    }

    std::string FBox;
    std::vector<int32_t> FChain; // the folders from the category down
};

// The folder objects of ls --json and tree --json, followed down the one chain that goes on.
const nlohmann::json& Bottom(const nlohmann::json& Top)
{
    const nlohmann::json* at = &Top;
    while (!(*at)["folders"].empty()) {
        const nlohmann::json& children = (*at)["folders"];
        at = &children[0];
        for (const nlohmann::json& c : children)
            if (!c["folders"].empty())
                at = &c;
    }
    return *at;
}

TEST_F(DeepTree, EveryEntryOfATreeDeeperThanTheLimitIsListedExportedAndChecked)
{
    const std::string bottom = std::to_string(FChain.back());
    EXPECT_NE(Ok({"info", FBox}).Out.find("Entries:           1 web"), std::string::npos);
    EXPECT_NE(Ok({"ls", FBox}).Out.find("\n" + std::string(2 * (kDepth + 1), ' ') + "bottom [web:1]\n"),
              std::string::npos);
    EXPECT_NE(Ok({"ls", FBox, bottom}).Out.find("bottom"), std::string::npos);
    EXPECT_NE(Ok({"tree", FBox}).Out.find("d" + std::to_string(kDepth - 1) + "  [" + bottom + "] 1 entry"),
              std::string::npos);
    const nlohmann::json ls = nlohmann::json::parse(Ok({"ls", FBox, "--json"}).Out);
    const nlohmann::json& lsBottom = Bottom(ls["folders"][0]);
    EXPECT_EQ(lsBottom["folder"]["id"], FChain.back());
    EXPECT_EQ(lsBottom["entries"][0]["title"], "bottom");
    const nlohmann::json tree = nlohmann::json::parse(Ok({"tree", FBox, "--json"}).Out);
    EXPECT_EQ(Bottom(tree[0])["entries"], 1);
    EXPECT_NE(Ok({"search", FBox, "bottom"}).Out.find("/d" + std::to_string(kDepth - 1) + "  bottom"),
              std::string::npos);
    EXPECT_NE(Ok({"analyze", FBox}, 1).Out.find("1 password checked, 1 entry needs a better one"), std::string::npos);

    const nlohmann::json json = nlohmann::json::parse(Ok({"export", FBox}).Out);
    ASSERT_EQ(json["web"].size(), 1u);
    EXPECT_EQ(json["web"][0]["folder"], FChain.back());
    EXPECT_NE(Ok({"export", FBox, "--format", "csv"}).Out.find("/d" + std::to_string(kDepth - 1) + "\",\"bottom\""),
              std::string::npos);
    const std::string xml = Ok({"export", FBox, "--format", "keepass-xml"}).Out;
    EXPECT_NE(xml.find("<Value>bottom</Value>"), std::string::npos);

    // Such a tree is not made anew: not by mkdir, not by import.
    const TCliResult deep = Ok({"mkdir", FBox, std::to_string(FChain[kMaxFolderLevel - 2]), "x"}, 2);
    EXPECT_NE(deep.Err.find("/d" + std::to_string(kMaxFolderLevel - 2) + "\", which is at level 64: folders nest at "
                                                                          "most 64 levels"),
              std::string::npos)
        << deep.Err;
    Ok({"mkdir", FBox, std::to_string(FChain[kMaxFolderLevel - 3]), "x"});
    Ok({"export", FBox, "-o", Path("deep.json")});
    const std::string fresh = Path("fresh.zmb");
    Ok({"create", fresh});
    const std::string before = ReadFile(fresh);
    const TCliResult import = Ok({"import", fresh, Path("deep.json")}, 1);
    EXPECT_NE(import.Err.find("would be at level 65"), std::string::npos) << import.Err;
    EXPECT_EQ(ReadFile(fresh), before);
}

} // namespace
