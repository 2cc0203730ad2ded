// One run on one machine, on one encrypted and compressed box: 100,000 entries appended to a
// table with an itLongint folder index (500 folders), a coEQ filter on one folder, 10,000
// deletions, and the compaction of the resulting file, whose 10,000 entries with a blob (about
// 5 KB of partly compressible text each) bring it to about 50 MB.
//
// The compaction is set beside a ceiling measured in the same run: the codec work that the
// compaction cannot avoid, done in memory through the same managers the engine uses (a
// TEncryptMgr for Blowfish in emCTS, a TCompressMgr for Zlib at clNormal) with one call per
// record and per blob as the engine makes them: every live record deciphered and enciphered,
// every live blob deciphered, inflated, deflated and enciphered. No file work, no engine
// bookkeeping. Both figures are given in MB/s of the file being compacted (its size before, over
// the time), so their ratio is the ceiling's time over the compaction's.
#include "platform/FilePaths.h"
#include "dataproc/NorkAlgoMgr.h"
#include "storage/Nork.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kRecords = 100000;
constexpr int kRecSize = 330;
constexpr int kFolders = 500;
constexpr int kBlobs = 10000;
constexpr int kDeletes = 10000;
const char* const kPassword = "benchmark password";
const char* const kTable = "NetItem";

double Seconds(TClock::time_point From, TClock::time_point To)
{
    return std::chrono::duration<double>(To - From).count();
}

void MakeRecord(std::vector<uint8_t>& Rec, int N, int32_t Folder)
{
    for (int i = 0; i < kRecSize; ++i)
        Rec[std::size_t(i)] = static_cast<uint8_t>(N * 131 + i * 7);
    std::memcpy(Rec.data(), &Folder, 4);
}

// An entry's notes as people keep them: lines of words, addresses, user names and numbers, with
// now and then a pasted stretch of key material that does not compress. About 5 KB.
std::vector<uint8_t> MakeBlob(std::mt19937& G)
{
    static const char* const words[] = {"login",   "password", "account", "server", "backup",   "recovery",
                                        "codes",   "pin",      "expires", "admin",  "customer", "number",
                                        "support", "phone",    "note",    "shared", "vpn",      "wifi"};
    static const char* const hosts[] = {"mail.example.org", "intranet.example.com", "shop.example.net",
                                        "bank.example.com"};
    const std::size_t size = 4500 + G() % 1000;
    std::string text;
    text.reserve(size + 128);
    char line[160];
    while (text.size() < size) {
        switch (G() % 6) {
        case 0:
            std::snprintf(line, sizeof(line), "https://%s/user/%u?session=%08x\n", hosts[G() % 4], unsigned(G() % 100000),
                          unsigned(G()));
            text += line;
            break;
        case 1: {
            // Key material or a recovery code block: base-64-like, barely compressible.
            static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            for (int i = 0; i < 64; ++i)
                text += b64[G() % 64];
            text += '\n';
            break;
        }
        default:
            for (int w = 0, n = 4 + int(G() % 8); w < n; ++w) {
                text += words[G() % 18];
                text += w + 1 < n ? ' ' : '\n';
            }
            if (G() % 3 == 0)
                text += std::to_string(G() % 1000000) + '\n';
        }
    }
    text.resize(size);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Bytes per second of one direction of a codec over Data, repeated for at least half a second.
template <class Fn>
double Rate(int64_t BytesPerPass, Fn&& Pass)
{
    int64_t bytes = 0;
    const auto start = TClock::now();
    double elapsed = 0;
    do {
        Pass();
        bytes += BytesPerPass;
        elapsed = Seconds(start, TClock::now());
    } while (elapsed < 0.5);
    return double(bytes) / elapsed;
}

void InitManagers(TEncryptMgr& Cipher, TCompressMgr& Zip)
{
    Cipher.SetAlgoName("Blowfish");
    Cipher.SetMode(emCTS);
    Cipher.InitKey(kPassword);
    Zip.SetAlgoName("Zlib");
    Zip.SetLevel(clNormal);
}

void Row(const char* What, const std::string& Value, const std::string& Beside = std::string())
{
    std::printf("  %-44s %22s  %s\n", What, Value.c_str(), Beside.c_str());
}

std::string Fmt(const char* Format, double Value)
{
    char text[64];
    std::snprintf(text, sizeof(text), Format, Value);
    return text;
}

} // namespace

int main()
{
    std::string pattern = TempFolder() + "/zmb-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    const std::string file = folder + "/compact.zmb";
    int status = 0;

    try {
        std::mt19937 random(2024);
        std::vector<int32_t> folderOf(kRecords + 1);
        for (int n = 1; n <= kRecords; ++n)
            folderOf[std::size_t(n)] = int32_t(1 + random() % kFolders);

        TNorkDatabase db;
        if (!db.CreateDatabase(file, true, "Zlib", true, "Blowfish", kPassword))
            throw std::runtime_error("cannot create " + file);
        db.SetMaxCache(0); // as the password-box layer runs it
        if (!db.Open(file, kPassword) || !db.CreateTable(kTable, kRecSize, 1, kRecords) ||
            !db.CreateIndex(kTable, "Folder", 0, itLongint))
            throw std::runtime_error("cannot set up " + file);
        TNorkTable table(&db);
        table.Open(kTable, true);

        // 1. Appending, index kept in step, in one update bracket (the bracket's end flushes).
        std::vector<uint8_t> rec(kRecSize);
        auto start = TClock::now();
        table.BeginUpdate();
        for (int n = 1; n <= kRecords; ++n) {
            MakeRecord(rec, n, folderOf[std::size_t(n)]);
            table.AppendRecord(rec.data(), kRecSize, 0);
        }
        table.EndUpdate();
        const double appendSeconds = Seconds(start, TClock::now());

        // Notes on 10,000 entries spread over the table.
        std::vector<int32_t> ids(kRecords);
        for (int i = 0; i < kRecords; ++i)
            ids[std::size_t(i)] = i + 1;
        std::shuffle(ids.begin(), ids.end(), random);
        const std::vector<int32_t> blobIds(ids.begin(), ids.begin() + kBlobs);
        int64_t plainBlobBytes = 0;
        TMemoryStream blob;
        start = TClock::now();
        table.BeginUpdate();
        for (const int32_t id : blobIds) {
            const std::vector<uint8_t> bytes = MakeBlob(random);
            plainBlobBytes += int64_t(bytes.size());
            blob.Clear();
            blob.Write(bytes.data(), int64_t(bytes.size()));
            table.WriteBlob(id, 0, blob);
        }
        table.EndUpdate();
        const double blobSeconds = Seconds(start, TClock::now());

        // 2. One folder through the index, on a freshly opened table.
        table.Open(kTable, true);
        TNorkIndex* index = table.GetIndex("Folder");
        std::vector<uint8_t> key(kRecSize, 0);
        const int32_t wanted = folderOf[1];
        std::memcpy(key.data(), &wanted, 4);
        std::vector<int32_t> found;
        start = TClock::now();
        index->Filter(key.data(), coEQ, found);
        const double firstFilter = Seconds(start, TClock::now());
        constexpr int kFilterRepeats = 1000;
        start = TClock::now();
        for (int i = 0; i < kFilterRepeats; ++i) {
            index->Filter(key.data(), coEQ, found);
            benchmark::DoNotOptimize(found.data());
        }
        const double repeatFilter = Seconds(start, TClock::now()) / kFilterRepeats;
        const auto expected = std::count(folderOf.begin() + 1, folderOf.end(), wanted);
        if (int64_t(found.size()) != int64_t(expected))
            throw std::runtime_error("the filter found " + std::to_string(found.size()) + " of " +
                                     std::to_string(expected) + " entries");

        // 3. Deleting 10,000 entries picked anywhere (about a tenth of them with notes), index kept
        // in step.
        std::shuffle(ids.begin(), ids.end(), random);
        const std::vector<int32_t> deleteIds(ids.begin(), ids.begin() + kDeletes);
        start = TClock::now();
        table.BeginUpdate();
        for (const int32_t id : deleteIds)
            table.DeleteRecord(id);
        table.EndUpdate();
        const double deleteSeconds = Seconds(start, TClock::now());
        table.Close();

        // The live data the compaction has to carry, for the ceiling: stored as the engine would.
        std::vector<bool> deleted(kRecords + 1, false);
        for (const int32_t id : deleteIds)
            deleted[std::size_t(id)] = true;
        TEncryptMgr cipher;
        TCompressMgr zip;
        InitManagers(cipher, zip);
        std::vector<std::unique_ptr<TMemoryStream>> storedBlobs;
        int64_t liveBlobPlain = 0;
        {
            table.Open(kTable, false);
            TMemoryStream stored;
            storedBlobs.reserve(kBlobs);
            for (const int32_t id : blobIds) {
                if (deleted[std::size_t(id)])
                    continue;
                TMemoryStream plain;
                table.ReadBlob(id, 0, plain);
                liveBlobPlain += plain.Size();
                TMemoryStream compressed;
                plain.SetPosition(0);
                zip.EncodeStream(&plain, &compressed, plain.Size());
                compressed.SetPosition(0);
                storedBlobs.push_back(std::make_unique<TMemoryStream>());
                cipher.EncodeStream(&compressed, storedBlobs.back().get(), compressed.Size());
            }
            table.Close();
        }
        const int liveRecords = kRecords - kDeletes;
        std::vector<uint8_t> records(std::size_t(liveRecords) * kRecSize);
        for (int i = 0; i < liveRecords; ++i) {
            MakeRecord(rec, i + 1, 1);
            std::memcpy(records.data() + std::size_t(i) * kRecSize, rec.data(), kRecSize);
            cipher.EncodeBuffer(records.data() + std::size_t(i) * kRecSize, records.data() + std::size_t(i) * kRecSize,
                                kRecSize);
        }
        int64_t storedBlobBytes = 0;
        for (const auto& s : storedBlobs)
            storedBlobBytes += s->Size();

        // The ceiling, twice, the better one kept (a ceiling should not be lowered by noise).
        double ceilingSeconds = 1e30;
        for (int pass = 0; pass < 2; ++pass) {
            start = TClock::now();
            for (int i = 0; i < liveRecords; ++i) {
                uint8_t* r = records.data() + std::size_t(i) * kRecSize;
                cipher.DecodeBuffer(r, r, kRecSize);
                cipher.EncodeBuffer(r, r, kRecSize);
            }
            TMemoryStream deciphered;
            TMemoryStream plain;
            TMemoryStream compressed;
            TMemoryStream again;
            for (const auto& stored : storedBlobs) {
                TMemoryStream& s = *stored;
                deciphered.Clear();
                plain.Clear();
                compressed.Clear();
                again.Clear();
                s.SetPosition(0);
                cipher.DecodeStream(&s, &deciphered, s.Size());
                deciphered.SetPosition(0);
                zip.DecodeStream(&deciphered, &plain, deciphered.Size());
                plain.SetPosition(0);
                zip.EncodeStream(&plain, &compressed, plain.Size());
                compressed.SetPosition(0);
                cipher.EncodeStream(&compressed, &again, compressed.Size());
                benchmark::DoNotOptimize(again.Memory());
            }
            ceilingSeconds = std::min(ceilingSeconds, Seconds(start, TClock::now()));
        }

        // Stream rates for the record: the four codec steps on their own, over 1 MB of notes.
        std::vector<uint8_t> notes;
        while (notes.size() < (1u << 20)) {
            const std::vector<uint8_t> b = MakeBlob(random);
            notes.insert(notes.end(), b.begin(), b.end());
        }
        TMemoryStream notesPlain;
        notesPlain.Write(notes.data(), int64_t(notes.size()));
        TMemoryStream notesZipped;
        notesPlain.SetPosition(0);
        zip.EncodeStream(&notesPlain, &notesZipped, notesPlain.Size());
        const double zipRate = Rate(notesPlain.Size(), [&] {
            TMemoryStream out;
            notesPlain.SetPosition(0);
            zip.EncodeStream(&notesPlain, &out, notesPlain.Size());
        });
        const double unzipRate = Rate(notesPlain.Size(), [&] {
            TMemoryStream out;
            notesZipped.SetPosition(0);
            zip.DecodeStream(&notesZipped, &out, notesZipped.Size());
        });
        std::vector<uint8_t> buffer(notes);
        const double encRate = Rate(int64_t(buffer.size()), [&] {
            cipher.EncodeBuffer(buffer.data(), buffer.data(), int(buffer.size()));
        });
        const double decRate = Rate(int64_t(buffer.size()), [&] {
            cipher.DecodeBuffer(buffer.data(), buffer.data(), int(buffer.size()));
        });
        const double pipelineRate = 1.0 / (1.0 / zipRate + 1.0 / unzipRate + 1.0 / encRate + 1.0 / decRate);

        // 4. The compaction.
        const int64_t before = int64_t(std::filesystem::file_size(file));
        start = TClock::now();
        if (!db.Compact())
            throw std::runtime_error("the compaction did not replace the file");
        const double compactSeconds = Seconds(start, TClock::now());
        const int64_t after = int64_t(std::filesystem::file_size(file));
        table.Open(kTable, true);
        if (table.RecordCount() != liveRecords)
            throw std::runtime_error("the compacted table holds " + std::to_string(table.RecordCount()) + " records");

        const double mb = 1e6;
        const double compactRate = double(before) / compactSeconds;
        const double ceilingRate = double(before) / ceilingSeconds;
        const double ratio = compactRate / ceilingRate;
        std::printf("bench_storage_compact: encrypted (Blowfish) and compressed (Zlib) box, one table of %d-byte "
                    "records,\n  one itLongint index over %d folders, MaxCache 0\n",
                    kRecSize, kFolders);
        std::printf("  %-44s %22s  %s\n", "stage", "figure", "");
        Row("append 100,000 records with index", Fmt("%.0f records/s", kRecords / appendSeconds),
            Fmt("(%.2f s, one update bracket)", appendSeconds));
        Row("write 10,000 notes of ~5 KB", Fmt("%.0f blobs/s", kBlobs / blobSeconds),
            Fmt("(%.1f MB plain, ", double(plainBlobBytes) / mb) +
                Fmt("stored %.0f%% of plain)", 100.0 * double(storedBlobBytes) / double(liveBlobPlain)));
        Row("Filter coEQ, one folder, first call", Fmt("%.1f us", firstFilter * 1e6),
            "(" + std::to_string(found.size()) + " ids, freshly opened table)");
        Row("Filter coEQ, one folder, repeated", Fmt("%.1f us", repeatFilter * 1e6), "(mean of 1000)");
        Row("delete 10,000 records with index", Fmt("%.0f records/s", kDeletes / deleteSeconds),
            Fmt("(%.2f s)", deleteSeconds));
        std::printf("  codec rates over notes-like data, same run:\n");
        Row("  zlib compress (clNormal), plain bytes", Fmt("%.1f MB/s", zipRate / mb));
        Row("  zlib decompress, plain bytes", Fmt("%.1f MB/s", unzipRate / mb));
        Row("  Blowfish-CTS encode", Fmt("%.1f MB/s", encRate / mb));
        Row("  Blowfish-CTS decode", Fmt("%.1f MB/s", decRate / mb));
        Row("  all four in a row, plain bytes", Fmt("%.1f MB/s", pipelineRate / mb));
        std::printf("  compaction of %.1f MB (%d live records, %zu live blobs, %.1f MB of blobs plain) to %.1f MB:\n",
                    double(before) / mb, liveRecords, storedBlobs.size(), double(liveBlobPlain) / mb,
                    double(after) / mb);
        Row("  ceiling: its codec work alone, in memory", Fmt("%.1f MB/s", ceilingRate / mb),
            Fmt("(%.3f s)", ceilingSeconds));
        Row("  Compact", Fmt("%.1f MB/s", compactRate / mb), Fmt("(%.3f s) ", compactSeconds) +
                                                              Fmt("= %.2f x ceiling ", ratio) +
                                                              (ratio >= 0.5 ? "(target >= 0.5: met)"
                                                                            : "(target >= 0.5: MISSED)"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_storage_compact: %s\n", e.what());
        status = 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return status;
}
