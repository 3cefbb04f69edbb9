#include "online/feeds/podcast_json.h"

#include <algorithm>
#include <optional>

#include "online/feeds/json_events.h"
#include "online/feeds/wide_utf8.h"

namespace feeds {

namespace {

// One member of an object taken the way a reader of the whole tree takes
// it: the first member of that name, and its text only when it is a string.
struct FirstString {
    bool seen = false;
    std::wstring text;

    void Take(std::wstring* value)
    {
        if (!seen && value)
            text = std::move(*value);
        seen = true;
    }
};

// The results of a directory answer: every complete object, at any depth,
// with a collectionName and a feedUrl of its own, in the order the objects
// begin.
class DirectoryReader final : public JsonEvents {
public:
    std::vector<PodcastSearchResult> Results()
    {
        std::stable_sort(found_.begin(), found_.end(),
                         [](const Found& a, const Found& b) { return a.order < b.order; });
        std::vector<PodcastSearchResult> results;
        results.reserve(found_.size());
        for (Found& f : found_)
            results.push_back(std::move(f.result));
        return results;
    }

private:
    struct Frame {
        bool object = false;
        size_t order = 0;
        FirstString name, feedUrl, artist;
        FirstString* pending = nullptr;  // the member whose value comes next
    };
    struct Found {
        size_t order;
        PodcastSearchResult result;
    };

    void Key(std::wstring&& key) override
    {
        Frame& f = open_.back();
        f.pending = key == L"collectionName" ? &f.name
                    : key == L"feedUrl"      ? &f.feedUrl
                    : key == L"artistName"   ? &f.artist
                                             : nullptr;
    }
    void Open(bool object) override
    {
        Value(nullptr);
        Frame f;
        f.object = object;
        f.order = begun_++;
        open_.push_back(std::move(f));
    }
    void Close(bool complete) override
    {
        Frame& f = open_.back();
        if (f.object && complete && !f.name.text.empty() && !f.feedUrl.text.empty())
            found_.push_back({f.order, {std::move(f.name.text), std::move(f.feedUrl.text), std::move(f.artist.text)}});
        open_.pop_back();
    }
    void String(std::wstring&& text) override { Value(&text); }
    void Number(double) override { Value(nullptr); }
    void Literal() override { Value(nullptr); }

    void Value(std::wstring* text)
    {
        if (open_.empty() || !open_.back().pending)
            return;
        open_.back().pending->Take(text);
        open_.back().pending = nullptr;
    }

    std::vector<Frame> open_;
    size_t begun_ = 0;
    std::vector<Found> found_;
};

// The chapters of a chapter document: the first "chapters" member of the
// top object when it is an array, else the first such list found in its
// object members, in member order, looking deeper the same way (never into
// arrays). Of the list, each complete object's first startTime when it is a
// number and first title when it is a string.
class ChapterReader final : public JsonEvents {
public:
    std::vector<ChapterEntry> Chapters() { return result_ ? std::move(*result_) : std::vector<ChapterEntry>(); }

private:
    enum class Role { Searched, List, Item, Other };
    enum class Pending { None, Chapters, Start, Title };
    struct Frame {
        Role role = Role::Other;
        Pending pending = Pending::None;
        // Searched: its own first "chapters" member was met, and was a list.
        bool chaptersSeen = false;
        bool ownList = false;
        std::vector<ChapterEntry> entries;  // List: its items'; Searched: its own list's
        std::optional<std::vector<ChapterEntry>> fromMember;
        // Item:
        bool startSeen = false, titleSeen = false;
        ChapterEntry chapter;
    };

    void Key(std::wstring&& key) override
    {
        Frame& f = open_.back();
        f.pending = Pending::None;
        if (f.role == Role::Searched && key == L"chapters" && !f.chaptersSeen)
            f.pending = Pending::Chapters;
        else if (f.role == Role::Item && key == L"startTime" && !f.startSeen)
            f.pending = Pending::Start;
        else if (f.role == Role::Item && key == L"title" && !f.titleSeen)
            f.pending = Pending::Title;
    }
    void Open(bool object) override
    {
        Role role = Role::Other;
        if (open_.empty()) {
            role = object ? Role::Searched : Role::Other;
        } else {
            Frame& parent = open_.back();
            if (parent.role == Role::Searched && parent.pending == Pending::Chapters && !object)
                role = Role::List;
            else if (parent.role == Role::Searched && object)
                role = Role::Searched;
            else if (parent.role == Role::List && object)
                role = Role::Item;
            Settle(parent);
            if (role == Role::List)
                parent.ownList = true;
        }
        Frame f;
        f.role = role;
        open_.push_back(std::move(f));
    }
    void Close(bool complete) override
    {
        Frame f = std::move(open_.back());
        open_.pop_back();
        Frame* parent = open_.empty() ? nullptr : &open_.back();
        if (f.role == Role::Item && complete) {
            parent->entries.push_back(std::move(f.chapter));
        } else if (f.role == Role::List) {
            parent->entries = std::move(f.entries);  // the list of the object it is a member of
        } else if (f.role == Role::Searched) {
            std::optional<std::vector<ChapterEntry>> found;
            if (f.ownList)
                found = std::move(f.entries);
            else
                found = std::move(f.fromMember);
            if (!parent)
                result_ = std::move(found);
            else if (found && !parent->fromMember)
                parent->fromMember = std::move(found);
        }
    }
    // A document that is a lone string, number or literal has no chapters.
    void String(std::wstring&& text) override
    {
        if (open_.empty())
            return;
        Frame& f = open_.back();
        if (f.pending == Pending::Title)
            f.chapter.title = std::move(text);
        Settle(f);
    }
    void Number(double value) override
    {
        if (open_.empty())
            return;
        Frame& f = open_.back();
        if (f.pending == Pending::Start)
            f.chapter.startSeconds = value;
        Settle(f);
    }
    void Literal() override
    {
        if (!open_.empty())
            Settle(open_.back());
    }

    // The pending member's value has come: later members of that name do
    // not count.
    static void Settle(Frame& f)
    {
        if (f.pending == Pending::Chapters)
            f.chaptersSeen = true;
        else if (f.pending == Pending::Start)
            f.startSeen = true;
        else if (f.pending == Pending::Title)
            f.titleSeen = true;
        f.pending = Pending::None;
    }

    std::vector<Frame> open_;
    std::optional<std::vector<ChapterEntry>> result_;
};

}  // namespace

std::vector<ChapterEntry> ParseChapterDocument(std::wstring_view text)
{
    ChapterReader reader;
    ReadJsonEvents(text, reader);
    return reader.Chapters();
}

std::vector<PodcastSearchResult> ParseDirectoryAnswer(std::wstring_view text)
{
    DirectoryReader reader;
    ReadJsonEvents(text, reader);
    return reader.Results();
}

std::wstring UrlEncodeTerm(std::wstring_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::wstring out;
    for (unsigned char b : WideToUtf8Bytes(text)) {
        bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                    b == '.' || b == '_' || b == '~';
        if (keep) {
            out += wchar_t(b);
        } else if (b == ' ') {
            out += L'+';
        } else {
            out += L'%';
            out += wchar_t(kHex[b >> 4]);
            out += wchar_t(kHex[b & 15]);
        }
    }
    return out;
}

}  // namespace feeds
