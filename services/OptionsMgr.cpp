/*
 * Keeps the options in a vector in the order they were added, with a hash map from the case-folded
 * name to the vector position. Every public method takes the re-entrant lock, and the private
 * helpers (Find, Get, Append, Reindex, NewAccessor) expect it to be held already. Load and Save
 * each build a fresh accessor from the factory with the current file name and password, bracket
 * the run with TUpdateBracket, and move values between FItems and one section. SetValues sets the
 * Modified flag; Load and Save clear it.
 */
#include "services/OptionsMgr.h"

#include "platform/Exception.h"
#include "dataproc/UpdateBracket.h"
#include "platform/Wipe.h"
#include "services/AppFolders.h"
#include "services/CaseFold.h"
#include "services/IniOptAccessor.h"

#include <filesystem>

namespace {

const char* const kDefaultSection = "Options";

} // namespace

TOptionsManager::TOptionsManager()
    : FFileName((std::filesystem::path(ProgramFolder()) / "Options.ini").string()),
      FSection(kDefaultSection),
      FAccessorClass(&TIniOptAccessor::Create)
{
}

TOptionsManager::~TOptionsManager()
{
    // Clear takes FLock itself; the password is then wiped so it does not outlive the store in
    // memory.
    Clear();
    WipeString(FPassword);
}

std::string TOptionsManager::FileName() const
{
    std::lock_guard guard(FLock);
    return FFileName;
}

void TOptionsManager::SetFileName(const std::string& Value)
{
    std::lock_guard guard(FLock);
    FFileName = Value;
}

std::string TOptionsManager::Password() const
{
    std::lock_guard guard(FLock);
    return FPassword;
}

void TOptionsManager::SetPassword(const std::string& Value)
{
    std::lock_guard guard(FLock);
    // The old password is wiped before the assignment, which may reuse or release its buffer.
    WipeString(FPassword);
    FPassword = Value;
}

std::string TOptionsManager::Section() const
{
    std::lock_guard guard(FLock);
    return FSection;
}

void TOptionsManager::SetSection(const std::string& Value)
{
    std::lock_guard guard(FLock);
    // Load and Save therefore never address a section with an empty name.
    FSection = Value.empty() ? kDefaultSection : Value;
}

void TOptionsManager::SetAccessorClass(TOptionsAccessorClass Value)
{
    std::lock_guard guard(FLock);
    // A null factory falls back to the INI accessor, so NewAccessor can always call FAccessorClass
    // without a check.
    FAccessorClass = Value ? std::move(Value) : TOptionsAccessorClass(&TIniOptAccessor::Create);
}

TOptionData* TOptionsManager::Find(const std::string& Name)
{
    // Lookup is by folded name, so "Width" and "WIDTH" find the same item. The returned pointer
    // points into FItems and is only valid until FItems next grows or shrinks.
    const auto it = FIndex.find(FoldCase(Name));
    return it == FIndex.end() ? nullptr : &FItems[it->second].second;
}

const TOptionData* TOptionsManager::Find(const std::string& Name) const
{
    const auto it = FIndex.find(FoldCase(Name));
    return it == FIndex.end() ? nullptr : &FItems[it->second].second;
}

const TOptionData& TOptionsManager::Get(const std::string& Name) const
{
    const TOptionData* data = Find(Name);
    if (data == nullptr)
        throw Exception("Name '" + Name + "' not found");
    return *data;
}

void TOptionsManager::Append(const std::string& Name, const TOptionData& Data)
{
    // The position recorded is FItems.size() before emplace_back, which is the index the new item
    // takes. Callers look the name up first, so the folded key is new.
    FIndex.emplace(FoldCase(Name), FItems.size());
    FItems.emplace_back(Name, Data);
}

void TOptionsManager::Reindex()
{
    // Needed after any erase or wholesale replacement: erasing item 1 of 3 moves item 2 to
    // position 1, so every stored position after it would be stale.
    FIndex.clear();
    for (std::size_t i = 0; i < FItems.size(); ++i)
        FIndex.emplace(FoldCase(FItems[i].first), i);
}

void TOptionsManager::Add(const std::string& Name, const TOptionValue& Value)
{
    std::lock_guard guard(FLock);
    if (Find(Name) != nullptr)
        throw Exception("Name '" + Name + "' already exists");
    // Unlike an option created by SetValues, an added option starts unmodified, so Save leaves it
    // out until it changes.
    Append(Name, TOptionData{Value, false});
}

void TOptionsManager::Delete(const std::string& Name)
{
    std::lock_guard guard(FLock);
    const auto it = FIndex.find(FoldCase(Name));
    if (it == FIndex.end())
        return;
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(it->second));
    Reindex();
}

void TOptionsManager::Clear()
{
    std::lock_guard guard(FLock);
    FItems.clear();
    FIndex.clear();
}

TOptionsManager::TSnapshot TOptionsManager::Snapshot() const
{
    std::lock_guard guard(FLock);
    return FItems;
}

void TOptionsManager::Restore(const TSnapshot& Saved)
{
    std::lock_guard guard(FLock);
    FItems = Saved;
    Reindex();
}

int TOptionsManager::Count() const
{
    std::lock_guard guard(FLock);
    return static_cast<int>(FItems.size());
}

std::string TOptionsManager::Names(int Index) const
{
    std::lock_guard guard(FLock);
    if (Index < 0 || static_cast<std::size_t>(Index) >= FItems.size())
        return std::string();
    return FItems[static_cast<std::size_t>(Index)].first;
}

TOptionValue TOptionsManager::Values(const std::string& Name) const
{
    std::lock_guard guard(FLock);
    return Get(Name).Value;
}

void TOptionsManager::SetValues(const std::string& Name, const TOptionValue& Value)
{
    std::lock_guard guard(FLock);
    TOptionData* data = Find(Name);
    if (data == nullptr) {
        // A new option is appended as modified, so the next Save writes it.
        Append(Name, TOptionData{Value, true});
    } else if (!data->Value.SameAs(Value)) {
        data->Value = Value;
        data->Modified = true;
    }
}

bool TOptionsManager::Modified(const std::string& Name) const
{
    std::lock_guard guard(FLock);
    return Get(Name).Modified;
}

int32_t TOptionsManager::ReadInteger(const std::string& Name) const
{
    // Values returns a copy and releases the lock, so the conversion runs outside it.
    const TOptionValue value = Values(Name);
    try {
        return value.ToInteger();
    } catch (const EOptionConvertError& e) {
        // Rethrown with the option's name in front, e.g. "Option 'Width': " followed by the
        // converter's message.
        throw EOptionConvertError("Option '" + Name + "': " + e.Message());
    }
}

bool TOptionsManager::ReadBoolean(const std::string& Name) const
{
    const TOptionValue value = Values(Name);
    try {
        return value.ToBoolean();
    } catch (const EOptionConvertError& e) {
        throw EOptionConvertError("Option '" + Name + "': " + e.Message());
    }
}

std::string TOptionsManager::ReadText(const std::string& Name) const
{
    return Values(Name).ToText();
}

std::unique_ptr<TOptionsAccessor> TOptionsManager::NewAccessor() const
{
    // Called under the lock by Load and Save, so the accessor sees the file name and password as
    // they stand for that run.
    std::unique_ptr<TOptionsAccessor> accessor = FAccessorClass();
    accessor->SetFileName(FFileName);
    accessor->SetPassword(FPassword);
    return accessor;
}

void TOptionsManager::Load()
{
    std::lock_guard guard(FLock);
    // Load does not clear the store: options already present stay, and the file's keys override
    // them.
    InitItems();
    std::unique_ptr<TOptionsAccessor> accessor = NewAccessor();
    // Declared after the accessor, so it is destroyed first and ends the run before the accessor
    // is freed.
    TUpdateBracket update(*accessor);
    std::vector<std::string> names;
    accessor->GetNames(FSection, names);
    for (const std::string& name : names) {
        // A key left out is neither read nor added, so the option keeps its default value.
        if (!Loads(name))
            continue;
        if (TOptionData* data = Find(name)) {
            // The current value is the fallback, so a key that Read cannot find keeps the default.
            data->Value = accessor->Read(FSection, name, data->Value);
            data->Modified = false;
        } else {
            // Keys that no default defines stay available by name.
            Append(name, TOptionData{accessor->Read(FSection, name, TOptionValue()), false});
        }
    }
}

void TOptionsManager::Save(const std::string& Name)
{
    std::lock_guard guard(FLock);
    std::error_code ec;
    // A bare file name has an empty parent, so no folder is created for it.
    const std::filesystem::path folder = std::filesystem::path(FFileName).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec); // a failure shows when the file is written
    std::unique_ptr<TOptionsAccessor> accessor = NewAccessor();
    TUpdateBracket update(*accessor);
    if (!Name.empty()) {
        const auto it = FIndex.find(FoldCase(Name));
        if (it != FIndex.end()) {
            // The stored spelling of the name is written, not the caller's case.
            auto& [storedName, data] = FItems[it->second];
            accessor->Write(FSection, storedName, data.Value);
            data.Modified = false;
        }
        // Returns even for an unknown name, so a named save never writes the other modified
        // options.
        return;
    }
    for (auto& [name, data] : FItems) {
        if (!data.Modified)
            continue;
        accessor->Write(FSection, name, data.Value);
        data.Modified = false; // only once written: a failed write keeps the option pending
    }
}
