// The password-box layer on a realistic box: 10,000 web entries in 20 folders with comments of
// about 200 bytes (some up to 4 KiB, some Chinese), 2,000 bank and 2,000 general entries. Times
// the everyday operations and sets the search beside the decode ceilings: every stored entry
// record deciphered and every comment blob deciphered and inflated once, from memory, on one
// core and on every core. That is the least any search over the box must do. The search and
// its ceilings again on a box of the same make with 100,000 entries (72,000 web, 14,000 bank,
// 14,000 general).
#include "boxdata/BoxSchema.h"
#include "boxdata/DbFileMgr.h"
#include "dataproc/FileStream.h"
#include "storage/Nork.h"
#include "storage/NorkCodec.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Millis(TClock::duration D)
{
    return std::chrono::duration<double, std::milli>(D).count();
}

// Median of Runs timings of Body, in milliseconds.
double MedianMs(int Runs, const std::function<void()>& Body)
{
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
        const auto start = TClock::now();
        Body();
        times.push_back(Millis(TClock::now() - start));
    }
    // Once sorted, the middle element is the median: with Runs 5 it is index 2, the
    // third-smallest; with an even count it is the upper of the two middle values.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Builds a comment of 150 to 249 bytes, or 1,000 to 3,999 bytes for every 50th Index, by repeating
// the Latin sentence, or the Chinese one for every 7th Index. Each call draws one number from the
// shared generator, so the order of calls fixes the whole box's contents.
std::string Comment(std::mt19937& Rng, int Index)
{
    static const char* const kLatin = "Account notes: security question set, card renewed, two-factor on. ";
    static const char* const kChinese = "备注：密保问题已设置，银行卡已更换，已开启两步验证。";
    std::string text;
    // Rng() % 3000 ranges over 0 to 2999 and Rng() % 100 over 0 to 99; for example Index 100 is a
    // multiple of 50 and gets 1000 + r bytes.
    const std::size_t want = (Index % 50 == 0) ? 1000 + Rng() % 3000 : 150 + Rng() % 100;
    while (text.size() < want)
        text += (Index % 7 == 0) ? kChinese : kLatin;
    text.resize(want);
    // Cutting may split a UTF-8 sequence; keep whole characters.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    // The continuation bytes were stripped above, so a lead byte of 0xC0 or more at the end starts
    // a character whose rest is gone and is dropped as well. Example: a cut leaving lead L and one
    // continuation C removes C first, then L.
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
        text.pop_back();
    return text;
}

// Where a built box lives and the folder ids the benchmarks select from.
struct TBox {
    std::string File;
    std::vector<int32_t> Folders;   // the 20 web folders
    int32_t BigFolder = 0;          // the folder with 500 entries
};

// Web, bank and general entries.
struct TMix {
    int Web, Bank, General;
};

// Creates the box with a fixed password and a generator seeded with 42, so each run builds the
// same contents. All additions fall between one BeginUpdate and its EndUpdate, and the box is
// closed before the path is returned.
TBox BuildBox(const std::string& File, TMix Mix)
{
    TBox box;
    box.File = File;
    TDbFileMgr mgr;
    mgr.CreateDatabase(box.File, "benchmark password", true, false, "", "");
    mgr.OpenDatabase(box.File, "benchmark password");
    std::mt19937 rng(42);
    mgr.BeginUpdate();
    for (int f = 0; f < 20; ++f) {
        int32_t id = 0;
        // The 20 folders get sort codes 10, 20 … 200, and their ids are kept in creation order, so
        // Folders[0] is the first one made.
        mgr.AddFolder(TZembraFolder{0, 1, "文件夹 " + std::to_string(f), (f + 1) * 10}, id);
        box.Folders.push_back(id);
    }
    box.BigFolder = box.Folders[0];
    for (int i = 0; i < Mix.Web; ++i) {
        TZmbNetItem item;
        // 500 entries in the first folder, the rest spread over the other 19.
        item.FolderID = i < 500 ? box.Folders[0] : box.Folders[1 + i % 19];
        // One caption in 100 carries "needle", so 10,000 web entries give 100 such captions; the
        // search below looks for "NEEDLE".
        item.Caption = (i % 100 == 0 ? "needle site " : "site ") + std::to_string(i);
        item.UserName = "user" + std::to_string(i);
        item.Password = "pw-" + std::to_string(rng());
        item.Hyperlink = "https://www.example" + std::to_string(i) + ".com/login";
        item.Email = "user" + std::to_string(i) + "@mail.example.com";
        item.Comments = Comment(rng, i);
        item.SortCode = (i + 1) * 10;
        int32_t id = 0;
        mgr.AddNetItem(item, id);
    }
    for (int i = 0; i < Mix.Bank; ++i) {
        TZmbBankItem item;
        // 4 + 5 + i % 6 gives the fixed ids 9 to 14, none of which were created above; the general
        // entries below likewise use ids 15 to 17.
        item.FolderID = 4 + 5 + i % 6; // the six bank folders
        item.BankName = "银行 " + std::to_string(i);
        item.Account = "6222 " + std::to_string(100000 + i);
        item.Password = std::to_string(rng() % 1000000);
        item.Comments = Comment(rng, i);
        int32_t id = 0;
        mgr.AddBankItem(item, id);
    }
    for (int i = 0; i < Mix.General; ++i) {
        TZmbCommItem item;
        item.FolderID = 15 + i % 3;
        item.Caption = "记事 " + std::to_string(i);
        item.Comments = Comment(rng, i);
        int32_t id = 0;
        mgr.AddCommItem(item, id);
    }
    mgr.EndUpdate();
    mgr.CloseDatabase();
    return box;
}

// Deciphers every stored entry record and inflates every comment blob, nothing else.
void DecodeEverything(const std::string& File)
{
    // Opens the box on its own database object, with the cache limit set to 0 before Open.
    TNorkDatabase db;
    db.SetMaxCache(0);
    db.Open(File, "benchmark password");
    // Each record is read into this 400-byte buffer, so the tables' record size must not exceed
    // 400 bytes.
    std::vector<uint8_t> rec(400);
    TMemoryStream blob;
    for (const char* name : {BoxSchema::kNetItemTable, BoxSchema::kBankItemTable, BoxSchema::kCommItemTable}) {
        TNorkTable table(&db);
        table.Open(name, false);
        table.BeginUpdate();
        // Every position from 0 to RecordCount()-1 is read once, together with blob 0 of that
        // record's id.
        for (int pos = 0; pos < table.RecordCount(); ++pos) {
            int32_t id = 0;
            table.ReadRecord(pos, id, rec.data());
            table.ReadBlob(id, 0, blob);
        }
        table.EndUpdate();
    }
}

// The stored bytes of every entry record and comment blob, read once into memory.
struct TStoredEntry {
    std::vector<uint8_t> Record; // the data part, enciphered
    std::vector<uint8_t> Blob;   // stored comment bytes
    int32_t PlainSize = 0;
};

// Reads the whole file into memory and aborts if it cannot open it or reads fewer bytes than
// file_size reports. The database is opened only to find where each record and blob lie; their
// bytes are then copied from the in-memory image.
std::vector<TStoredEntry> LoadStored(const std::string& File)
{
    std::vector<uint8_t> bytes(std::filesystem::file_size(File));
    FILE* f = std::fopen(File.c_str(), "rb");
    if (f == nullptr || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
    TNorkDatabase db;
    db.Open(File, "benchmark password");
    std::vector<TStoredEntry> entries;
    for (const char* name : {BoxSchema::kNetItemTable, BoxSchema::kBankItemTable, BoxSchema::kCommItemTable}) {
        TNorkTable table(&db);
        table.Open(name, false);
        // The blob descriptor follows the record prefix and one 4-byte slot per index: with two
        // indexes it starts 8 bytes past sizeof(TPhyRecPrefix).
        const int64_t descriptor = int64_t(sizeof(TPhyRecPrefix)) + 4 * int64_t(table.TableHeader().IndexCount);
        for (int pos = 0; pos < table.RecordCount(); ++pos) {
            const int64_t at = table.GetRecordOffset(table.GetSysRecordID(pos));
            TStoredEntry e;
            // The record's data starts PrefixSize() bytes into the physical record, and RecordSize
            // bytes are taken from there.
            const uint8_t* data = bytes.data() + at + table.PrefixSize();
            e.Record.assign(data, data + table.TableHeader().RecordSize);
            TBlobInfo info{};
            // Copied with memcpy because the descriptor may sit at any byte offset within the
            // image.
            std::memcpy(&info, bytes.data() + at + descriptor, sizeof(info));
            // StoredSize bytes from DataOfs are the blob as stored, and DataSize is kept as
            // PlainSize for inflating it.
            e.Blob.assign(bytes.data() + info.DataOfs, bytes.data() + info.DataOfs + info.StoredSize);
            e.PlainSize = info.DataSize;
            entries.push_back(std::move(e));
        }
    }
    return entries;
}

// Deciphers and inflates entries [First, Last) with a codec of its own.
void DecodeStored(TNorkCodec& Codec, const std::vector<TStoredEntry>& Entries, std::size_t First, std::size_t Last)
{
    std::vector<uint8_t> rec;
    TMemoryStream stored, plain;
    for (std::size_t i = First; i < Last; ++i) {
        // DecodeRecord works in place on a copy, so Entries stays enciphered for the next timed
        // run.
        rec = Entries[i].Record;
        Codec.DecodeRecord(rec.data(), static_cast<int>(rec.size()));
        // Cleared for every entry, so the stream holds only this blob's stored bytes when it is
        // decoded.
        stored.Clear();
        stored.Write(Entries[i].Blob.data(), static_cast<int64_t>(Entries[i].Blob.size()));
        Codec.DecodeBlob(stored, plain, Entries[i].PlainSize);
    }
}

// The same bytes split evenly over Threads threads, each with its own codec.
void DecodeStoredOn(int Threads, const std::vector<TStoredEntry>& Entries, const std::string& File)
{
    // Opening the box and making one codec per thread happen inside this function, so the timing
    // wrapped around it includes their cost.
    TNorkDatabase db;
    db.Open(File, "benchmark password");
    std::vector<std::unique_ptr<TNorkCodec>> codecs;
    for (int t = 0; t < Threads; ++t)
        codecs.push_back(db.NewCodec());
    std::vector<std::thread> threads;
    const std::size_t n = Entries.size();
    // Thread t decodes entries n*t/Threads up to n*(t+1)/Threads, and the calling thread decodes
    // slice 0. With n = 10 and Threads = 3 the slices are 0–3, 3–6 and 6–10, which leaves no entry
    // out. Threads must be at least 1, because codecs[0] is always used.
    for (int t = 1; t < Threads; ++t)
        threads.emplace_back([&, t] { DecodeStored(*codecs[t], Entries, n * t / Threads, n * (t + 1) / Threads); });
    DecodeStored(*codecs[0], Entries, 0, n / Threads);
    for (std::thread& t : threads)
        t.join();
}

// What one small write and its fsync cost on this file system: the floor under every change
// that is flushed to the device.
double FlushFloorMs(const std::string& File)
{
    // Each of the 21 timed writes puts 400 zero bytes at the next offset, so the file grows
    // instead of rewriting the same bytes, and Flush follows every write.
    TFileStream probe(File, fmCreate, shExclusive);
    char bytes[400] = {};
    int64_t at = 0;
    return MedianMs(21, [&] {
        probe.SetPosition(at);
        probe.Write(bytes, sizeof(bytes));
        at += sizeof(bytes);
        probe.Flush();
    });
}

// The search on a box beside its decode ceilings, each measured in this run.
struct TSearchFigures {
    // Hits counts the hit search's results; the rest are median milliseconds.
    std::size_t Hits = 0;
    double Hit = 0, None = 0, NoneOneThread = 0, OneCore = 0, AllCores = 0;
};

TSearchFigures MeasureSearch(const TBox& Box, int Runs)
{
    TSearchFigures figures;
    TDbFileMgr mgr;
    mgr.OpenDatabase(Box.File, "benchmark password");
    TSearchResultItems hits;
    figures.Hit = MedianMs(Runs, [&] {
        // Cleared before each run, so the count kept afterwards covers one search only.
        hits.clear();
        mgr.Search("NEEDLE", hits);
    });
    figures.Hits = hits.size();
    figures.None = MedianMs(Runs, [&] {
        hits.clear();
        mgr.Search("zzqqxx", hits);
    });
    mgr.CloseDatabase();
    const std::vector<TStoredEntry> stored = LoadStored(Box.File);
    figures.OneCore = MedianMs(Runs, [&] { DecodeStoredOn(1, stored, Box.File); });
    // DecodeThreadCount() is read before SetDecodeThreadCount(1) below; in the other order this
    // figure would measure a single thread.
    figures.AllCores = MedianMs(Runs, [&] { DecodeStoredOn(DecodeThreadCount(), stored, Box.File); });
    SetDecodeThreadCount(1);
    // The box is opened again after the count is set, so the one-thread search runs on a fresh
    // open; the count goes back to 0 before returning.
    mgr.OpenDatabase(Box.File, "benchmark password");
    figures.NoneOneThread = MedianMs(Runs, [&] {
        hits.clear();
        mgr.Search("zzqqxx", hits);
    });
    mgr.CloseDatabase();
    SetDecodeThreadCount(0);
    return figures;
}

} // namespace

int main()
{
    // Naming the directory by the process id keeps concurrent runs from sharing files.
    const std::string dir = std::filesystem::temp_directory_path() / ("zmb-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::printf("Building the box (10,000 web, 2,000 bank, 2,000 general entries)...\n");
    const auto buildStart = TClock::now();
    const TBox box = BuildBox(dir + "/bench.zmb", {10000, 2000, 2000});
    std::printf("  built in %.0f ms, %.1f MB\n\n", Millis(TClock::now() - buildStart),
                std::filesystem::file_size(box.File) / 1e6);

    TDbFileMgr mgr;
    const double open = MedianMs(7, [&] { mgr.OpenDatabase(box.File, "benchmark password"); });
    TZmbNetItems list;
    const double listFolder = MedianMs(7, [&] { mgr.GetNetItemList(box.BigFolder, false, list); });
    TSearchResultItems hits;
    const double searchHit = MedianMs(5, [&] {
        hits.clear();
        mgr.Search("NEEDLE", hits);
    });
    const std::size_t hitCount = hits.size();
    const double searchNone = MedianMs(5, [&] {
        hits.clear();
        mgr.Search("zzqqxx", hits);
    });
    mgr.CloseDatabase();
    const double oneByOne = MedianMs(5, [&] { DecodeEverything(box.File); });
    const std::vector<TStoredEntry> stored = LoadStored(box.File);
    // Read before SetDecodeThreadCount(1), so both the timing and the printed label use the full
    // count.
    const int cores = DecodeThreadCount();
    const double oneCore = MedianMs(5, [&] { DecodeStoredOn(1, stored, box.File); });
    const double allCores = MedianMs(5, [&] { DecodeStoredOn(cores, stored, box.File); });
    SetDecodeThreadCount(1);
    mgr.OpenDatabase(box.File, "benchmark password");
    const double searchOneThread = MedianMs(5, [&] {
        hits.clear();
        mgr.Search("zzqqxx", hits);
    });
    const double listOneThread = MedianMs(7, [&] { mgr.GetNetItemList(box.BigFolder, false, list); });
    mgr.CloseDatabase();
    SetDecodeThreadCount(0);
    // Opened again after the count is set back to 0, for the add, delete and compact timings.
    mgr.OpenDatabase(box.File, "benchmark password");

    std::vector<int32_t> added;
    TZmbNetItem item;
    item.FolderID = box.Folders[3];
    item.Caption = "new entry";
    item.Password = "secret";
    item.Comments = "a new comment of ordinary length, written with its flush to the device";
    // One sort code, taken once, for all 21 additions.
    item.SortCode = mgr.GetNetMaxSortCode(box.Folders[3]) + 10;
    const double add = MedianMs(21, [&] {
        int32_t id = 0;
        mgr.AddNetItem(item, id);
        added.push_back(id);
    });
    std::size_t next = 0;
    // Both timings run 21 times, so the deletions remove exactly the 21 ids added above, in the
    // order they were added.
    const double del = MedianMs(21, [&] { mgr.DeleteNetItem(added[next++]); });
    const double sizeBefore = std::filesystem::file_size(box.File) / 1e6;
    // With a single run, MedianMs returns that run's time; the sizes taken around it show what
    // compaction reclaimed.
    const double compact = MedianMs(1, [&] { mgr.Compact(); });
    const double sizeAfter = std::filesystem::file_size(box.File) / 1e6;
    mgr.CloseDatabase();
    const double flush = FlushFloorMs(dir + "/flush.probe");

    std::printf("%-44s %10s %12s\n", "operation", "ms", "target");
    std::printf("%-44s %10.2f %12s\n", "OpenDatabase", open, "<= 50");
    std::printf("%-44s %10.2f %12s\n", "GetNetItemList, 500-entry folder", listFolder, "");
    std::printf("%-44s %10.2f %12s\n", ("Search, " + std::to_string(hitCount) + " hits").c_str(), searchHit, "");
    std::printf("%-44s %10.2f %12s\n", "Search, no hits", searchNone, "");
    std::printf("%-44s %10.2f %12s\n", "GetNetItemList, 500 entries, one thread", listOneThread, "");
    std::printf("%-44s %10.2f %12s\n", "Search, no hits, one thread", searchOneThread, "");
    std::printf("%-44s %10.2f %12s\n", "ReadRecord + ReadBlob of every entry", oneByOne, "");
    std::printf("%-44s %10.2f %12s\n", "decode ceiling, one core (from memory)", oneCore, "");
    std::printf("%-44s %10.2f %12s\n", ("decode ceiling, all " + std::to_string(cores) + " cores").c_str(),
                allCores, "");
    std::printf("%-44s %10.3f %12s\n", "AddNetItem (with its flush)", add, "<= 2");
    std::printf("%-44s %10.3f %12s\n", "DeleteNetItem", del, "");
    std::printf("%-44s %10.3f %12s\n", "  the device's own flush (write + fsync)", flush, "");
    std::printf("%-44s %10.0f %12s\n", "Compact", compact, "");
    // A ratio of 1.3 or less meets the target: for example, a 13 ms search beside a 10 ms all-core
    // ceiling gives 1.30.
    std::printf("\nsearch / all-core ceiling: %.2f (hits), %.2f (none); target <= 1.3\n", searchHit / allCores,
                searchNone / allCores);
    std::printf("search / one-core ceiling: %.2f (hits), %.2f (none); one-thread search / one-core ceiling: %.2f\n",
                searchHit / oneCore, searchNone / oneCore, searchOneThread / oneCore);
    std::printf("file %.1f MB before compaction, %.1f MB after\n", sizeBefore, sizeAfter);

    std::printf("\nBuilding the big box (72,000 web, 14,000 bank, 14,000 general entries)...\n");
    const TBox bigBox = BuildBox(dir + "/big.zmb", {72000, 14000, 14000});
    std::printf("  %.1f MB\n", std::filesystem::file_size(bigBox.File) / 1e6);
    // The smaller box is measured again here, after the big box is built, so both columns come
    // from the same pass.
    const TSearchFigures small = MeasureSearch(box, 5);
    const TSearchFigures big = MeasureSearch(bigBox, 5);
    std::printf("%-44s %12s %12s\n", "the search beside its ceilings, ms", "14,000", "100,000");
    const auto row = [](const char* What, double Small, double Big) {
        std::printf("%-44s %12.1f %12.1f\n", What, Small, Big);
    };
    row("Search, hits", small.Hit, big.Hit);
    row("Search, no hits", small.None, big.None);
    row("Search, no hits, one thread", small.NoneOneThread, big.NoneOneThread);
    row("decode ceiling, one core (from memory)", small.OneCore, big.OneCore);
    row(("decode ceiling, all " + std::to_string(cores) + " cores").c_str(), small.AllCores, big.AllCores);
    row("search (hits) / all-core ceiling", small.Hit / small.AllCores, big.Hit / big.AllCores);
    row("search (no hits) / all-core ceiling", small.None / small.AllCores, big.None / big.AllCores);
    row("one-thread search / one-core ceiling", small.NoneOneThread / small.OneCore, big.NoneOneThread / big.OneCore);
    // The target counts as met only when the largest of the four search-to-ceiling ratios, hits
    // and no hits at both sizes, is at most 1.3.
    std::printf("hits: %zu and %zu; target: search / all-core ceiling <= 1.3 at both sizes: %s\n", small.Hits, big.Hits,
                std::max({small.Hit / small.AllCores, small.None / small.AllCores, big.Hit / big.AllCores,
                          big.None / big.AllCores}) <= 1.3
                    ? "met"
                    : "MISSED");
    // Deletes both boxes and the flush probe together with the directory.
    std::filesystem::remove_all(dir);
    return 0;
}
