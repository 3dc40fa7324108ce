/*
 * Tests the document core: the cross-reference table with its free list, opening and reopening
 * files, placeholders, encryption info, locking and private entries. Entry 0 plays two parts,
 * holding the trailer dictionary and heading the list of freed numbers. Objects enter through
 * AddObj, which takes a freed number before it extends the table. For opening, FakeXRefReader
 * stands in for the file's cross-reference reader, so a test can make parsing or rebuilding fail
 * at will and see which path DocImpl took.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Filters/MemoryFilter.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/DocLockGuard.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjParser.h"
#include "SDF/PrivateEntries.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/TempStore.h"
#include "SDF/Str.h"
#include "FakeDocument.h"
#include "ParserTestUtil.h"

namespace vqz::SDF::testing {
namespace {

std::string Text(Obj* s) {
    return std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size());
}

// A stand-in for the public handle (only its address is used).
SDFDoc* FakeOwner() {
    // The variable is static so that the address stays valid for any document given it. Reading
    // through the returned pointer would be undefined, as no SDFDoc lives there.
    static int owner;
    return reinterpret_cast<SDFDoc*>(&owner);
}

TEST(DocImplTest, EmptyDocumentHasTrailerAndInfo) {
    DocImpl doc(nullptr);
    EXPECT_TRUE(doc.IsNew());
    // A new document starts with two entries: the trailer at 0 and the Info dictionary at 1.
    // Objects added later therefore start at number 2.
    ASSERT_EQ(doc.GetXRefSize(), 2u);
    Indirect* trailer = doc.GetObj(0);
    EXPECT_TRUE(trailer->IsFree());
    EXPECT_EQ(trailer->GetGenNum(), 65535);
    // In a free entry the offset field holds the number of the next free entry, so 0 here means
    // that the free list is empty.
    EXPECT_EQ(trailer->GetOffset(), 0u);
    Obj* info = doc.GetTrailer()->FindObj(Names::e_Info);
    ASSERT_EQ(info, doc.GetObj(1));
    EXPECT_EQ(Text(info->FindObj(Names::e_Producer)), "Veltrax Folian, V6.60422\n");
    const std::string mod = Text(info->FindObj(Names::e_ModDate));
    EXPECT_TRUE(std::regex_match(mod, std::regex(R"(D:\d{14}Z00'00')"))) << mod;
    EXPECT_EQ(Text(info->FindObj(Names::e_CreationDate)), mod);
    EXPECT_EQ(doc.GetFileSize(), 0u);
    EXPECT_EQ(ThrownMessage([&] { doc.GetRoot(); }), "Doc root not found");
    EXPECT_TRUE(doc.IsModified());
    // The high four bits of byte 6 hold a UUID's version, and 4 is the random kind.
    EXPECT_EQ(doc.GetUUID()[6] >> 4, 4);
}

TEST(DocImplTest, TempStoreIsMadeOnceWithTheDocumentBudget) {
    SDFDoc handle;
    DocImpl& doc = handle.GetImpl();
    TempStore* store = doc.GetTempStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(doc.GetTempStore(), store);
    EXPECT_EQ(store->GetByteBudget(), DocImpl::kTempStoreBudget);
    EXPECT_FALSE(store->GetFolder().IsEmpty());
}

TEST(DocImplTest, FreedNumbersAreReusedLastInFirstOut) {
    DocImpl doc(nullptr);
    for (int i = 2; i <= 7; ++i)
        EXPECT_EQ(doc.AddObj(new Number(i))->GetObjNum(), uint32_t(i));
    // Freeing puts a number at the head of the list. After 5 and then 7 the chain runs from entry
    // 0 to 7 to 5, so 7 is handed out first.
    doc.FreeObj(doc.GetObj(5));
    doc.FreeObj(doc.GetObj(7));
    EXPECT_TRUE(doc.GetObj(7)->IsFree());
    EXPECT_EQ(doc.GetObj(0)->GetOffset(), 7u);  // head of the free list
    EXPECT_EQ(doc.GetObj(7)->GetOffset(), 5u);

    Indirect* a = doc.AddObj(new Number(70));
    EXPECT_EQ(a->GetObjNum(), 7u);
    // Reuse shows a generation of 1, which tells the new object apart from old references to
    // number 7.
    EXPECT_EQ(a->GetGenNum(), 1);
    EXPECT_EQ(a->GetNumber(), 70);
    // A null object still claims a number. The entry is in use but has nothing loaded.
    Indirect* b = doc.AddObj(nullptr);
    EXPECT_EQ(b->GetObjNum(), 5u);
    EXPECT_EQ(b->GetGenNum(), 1);
    EXPECT_FALSE(b->IsLoaded());
    // Both freed numbers are taken by now, so the table grows: number 8 makes nine entries
    // counting entry 0.
    EXPECT_EQ(doc.AddObj(new Number(8))->GetObjNum(), 8u);
    EXPECT_EQ(doc.GetXRefSize(), 9u);

    // Freeing twice, or freeing the trailer entry, leaves the list alone.
    doc.FreeObj(doc.GetObj(3));
    // Linking 3 in a second time would make it point to itself and turn the list into an endless
    // loop.
    doc.FreeObj(doc.GetObj(3));
    doc.FreeObj(doc.GetObj(0));
    EXPECT_EQ(doc.GetObj(0)->GetOffset(), 3u);
    EXPECT_EQ(doc.GetObj(3)->GetOffset(), 0u);
}

TEST(DocImplTest, AddObjKeepsObjectsOfTheDocumentAndRefusesOthers) {
    DocImpl doc(FakeOwner());
    Indirect* dict = doc.AddObj(new Dict());
    // An object nested in an indirect one has no entry of its own, so adding it returns the
    // indirect object that contains it.
    Obj* inner = dict->PutArray("A");
    EXPECT_EQ(doc.AddObj(dict), dict);
    EXPECT_EQ(doc.AddObj(inner), dict);

    DocImpl other(nullptr);
    Indirect* foreign = other.AddObj(new Dict());
    EXPECT_EQ(ThrownMessage([&] { doc.AddObj(foreign); }),
              "The object belongs to a different document");
}

TEST(DocImplTest, GetObjOutsideTheTableIsNull) {
    DocImpl doc(nullptr);
    EXPECT_EQ(doc.GetObj(0), doc.GetObj(0));
    EXPECT_EQ(doc.GetObj(2), nullptr);
    // The largest number also guards against a bounds check that adds one and wraps round to 0.
    EXPECT_EQ(doc.GetObj(0xFFFFFFFFu), nullptr);
    doc.GetXRef().Resize(5);  // empty slots read as missing too
    EXPECT_EQ(doc.GetObj(4), nullptr);
}

TEST(DocImplTest, SwapExchangesContents) {
    DocImpl doc(nullptr);
    Indirect* a = doc.AddObj(new Number(1));
    Indirect* b = doc.AddObj(new Str("two"));
    // Swap moves the contents while the entries stay put, so a keeps number 2 but now holds the
    // string. The owner link of the moved object must follow it to the new entry.
    doc.Swap(a->GetObjNum(), b->GetObjNum());
    EXPECT_TRUE(a->IsString());
    EXPECT_EQ(b->GetNumber(), 1);
    EXPECT_EQ(a->GetObjNum(), 2u);
    EXPECT_EQ(b->GetDirectObj()->GetOwner(), b);
    doc.Swap(2, 2);
    EXPECT_TRUE(a->IsString());

    doc.FreeObj(b);
    // The pairs cover a freed entry, the trailer entry and a number beyond the table.
    for (auto [x, y] : {std::pair{2u, 3u}, {0u, 2u}, {2u, 99u}})
        EXPECT_EQ(ThrownMessage([&] { doc.Swap(x, y); }), "Swap operation failed.");
}

TEST(DocImplTest, SwapObjNumsExchangesPositions) {
    DocImpl doc(nullptr);
    Indirect* a = doc.AddObj(new Number(1));
    Indirect* b = doc.AddObj(new Number(2));
    // In contrast to Swap, the entries themselves change places here. Existing pointers keep their
    // contents and report a new number.
    doc.SwapObjNums(2, 3);
    EXPECT_EQ(doc.GetObj(2), b);
    EXPECT_EQ(doc.GetObj(3), a);
    EXPECT_EQ(a->GetObjNum(), 3u);
    EXPECT_EQ(b->GetObjNum(), 2u);
    EXPECT_EQ(a->GetNumber(), 1);
}

TEST(DocImplTest, LoadingNeedsAnInUseEntryAndAFile) {
    DocImpl doc(nullptr);
    Indirect* a = doc.AddObj(nullptr);
    EXPECT_EQ(ThrownMessage([&] { doc.LoadObj(*a); }), "Document is not attached to a file");
    doc.FreeObj(a);
    // The document still has no file, so the different message shows that the free check runs
    // before the file check.
    EXPECT_EQ(ThrownMessage([&] { doc.LoadObj(*a); }), "Attempt to load a free object");
}

TEST(DocImplTest, PlaceholdersArePendingEntries) {
    DocImpl doc(nullptr);
    Indirect* page = doc.GetPlaceholderPage();
    EXPECT_EQ(doc.GetPlaceholderPage(), page);
    EXPECT_EQ(page->GetObjNum(), 2u);
    EXPECT_FALSE(page->IsFree());
    EXPECT_EQ(doc.GetXRefSize(), 2u);  // pending entries are not counted
    EXPECT_EQ(Written(*page->GetDirectObj()),
              "<</MediaBox[0 0 612 792]/Resources<</ProcSet[/PDF /Text /ImageB /ImageC /ImageI]>>"
              "/Type/Page>>");
    // The page can be looked up by number although the table size above does not count it yet.
    EXPECT_EQ(doc.GetObj(2), page);

    Indirect* font = doc.GetPlaceholderFont();
    EXPECT_EQ(font->GetObjNum(), 3u);
    // Unlike the page, the font's entry is marked free, and yet it holds a dictionary.
    EXPECT_TRUE(font->IsFree());
    EXPECT_EQ(Written(*font->GetDirectObj(false)),
              "<</BaseFont/Helvetica/Encoding/WinAnsiEncoding/Subtype/Type1/Type/Font>>");

    // A structural change folds them into the main list.
    EXPECT_EQ(doc.AddObj(new Number(1))->GetObjNum(), 4u);
    // Five entries: the initial two, the two placeholders and the new number.
    EXPECT_EQ(doc.GetXRefSize(), 5u);
}

TEST(DocImplTest, PlaceholdersAreMadeOnceAcrossThreads) {
    DocImpl doc(nullptr);
    std::vector<Indirect*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            // Each thread writes to its own element of a vector that is never resized meanwhile,
            // so the results need no lock.
            seen[i] = doc.GetPlaceholderFont();
            EXPECT_NE(doc.GetObj(1), nullptr);
        });
    for (auto& t : threads)
        t.join();
    for (Indirect* e : seen)
        EXPECT_EQ(e, seen[0]);
    // TotalSize includes pending entries. Eight threads asked for the font, and the total grew by
    // one, from two to three.
    EXPECT_EQ(doc.GetXRef().TotalSize(), 3u);
}

// Fills the table as a cross-reference reader would, or fails on request.
class FakeXRefReader : public XRefReader {
public:
    void Parse(DocImpl& doc) override {
        // Counted before the failure switch is tested, so failed attempts count too.
        ++parses;
        if (fail_parse)
            VQZ_THROW("broken xref");
        if (!leave_empty)
            Fill(doc);
    }
    void Rebuild(DocImpl& doc) override {
        ++rebuilds;
        if (fail_rebuild)
            VQZ_THROW("rebuild failed");
        // A parse may have filled the table before the rebuild. Without clearing it, the new
        // trailer would be appended after the old entries instead of taking entry 0.
        doc.GetXRef().Clear();
        Fill(doc);
    }
    void Fill(DocImpl& doc) {
        // Parsing and rebuilding may both run on the same input, so the position is set back to
        // the start before the header is read.
        doc.GetInput()->Seek(0, Filters::Filter::e_begin);
        Parser header(&doc, *doc.GetInput());
        header.SkipHeader();
        // The trailer has to be the first object added, since that is what gives it number 0 in an
        // empty table.
        Indirect* trailer = doc.AddObj(new Dict());
        Indirect* catalog = doc.AddObj(new Dict());
        trailer->Put(Names::e_Root, catalog);
        if (with_pages)
            catalog->Put(Names::e_Pages, doc.AddObj(new Dict()));
        // The dictionary gets a clone because it owns its values, while the original belongs to
        // the test and may be needed for a second fill.
        if (encrypt)
            trailer->Put(Names::e_Encrypt, encrypt->Clone());
    }

    bool leave_empty = false;
    bool fail_parse = false;
    bool fail_rebuild = false;
    bool with_pages = true;
    // Borrowed from the test. Null leaves the trailer without an Encrypt entry.
    Obj* encrypt = nullptr;
    int parses = 0;
    int rebuilds = 0;
};

const std::string kFile = "%PDF-1.6\n% some file\n";

TEST(DocImplTest, OpenRunsParseAndFallsBackToRebuild) {
    // A rebuild follows a failed parse, and also a parse that succeeds but yields a catalog
    // without Pages, provided the root check is on. The last row has the same defect with the
    // check off and keeps the parsed table.
    struct Case {
        bool fail_parse, with_pages, check_root;
        bool rebuilt;
    } cases[] = {
        {false, true, true, false},
        {true, true, true, true},
        {false, false, true, true},
        {false, false, false, false},
    };
    for (const auto& c : cases) {
        FakeXRefReader reader;
        reader.fail_parse = c.fail_parse;
        reader.with_pages = c.with_pages;
        DocImpl doc(nullptr, InputOf(kFile), c.check_root, &reader);
        EXPECT_EQ(doc.IsXRefRebuilt(), c.rebuilt);
        EXPECT_EQ(reader.rebuilds, c.rebuilt ? 1 : 0);
        EXPECT_FALSE(doc.IsNew());
        EXPECT_EQ(doc.GetHeader(), "%PDF-1.6");
        EXPECT_NE(doc.GetObjParser(), nullptr);
        EXPECT_EQ(doc.GetFileSize(), kFile.size());
    }
    FakeXRefReader broken;
    // When both fail, the caller sees the rebuild's exception and not the one from parsing.
    broken.fail_parse = broken.fail_rebuild = true;
    EXPECT_EQ(ThrownMessage([&] { DocImpl doc(nullptr, InputOf(kFile), true, &broken); }),
              "rebuild failed");
    // The file readers: a header and no objects opens through the rebuild
    // with an empty trailer.
    DocImpl scanned(nullptr, InputOf(kFile), true);
    EXPECT_TRUE(scanned.IsXRefRebuilt());
    EXPECT_EQ(ThrownMessage([&] { scanned.GetRoot(); }), "Doc root not found");
}

TEST(DocImplTest, AnEmptyTableIsCorrupt) {
    FakeXRefReader reader;
    reader.leave_empty = true;
    // The root check is off so that the empty table is kept as parsed and not replaced by a
    // rebuild.
    DocImpl doc(nullptr, InputOf(kFile), false, &reader);
    EXPECT_EQ(ThrownMessage([&] { doc.GetObj(1); }), "Corrupt PDF");
    EXPECT_EQ(ThrownMessage([&] { doc.GetRoot(); }), "Doc root not found");
    EXPECT_EQ(doc.GetXRefSize(), 0u);
}

TEST(DocImplTest, OpenCopiesANonSeekableInputAndRefusesOutputs) {
    FakeXRefReader reader;
    auto trickle = std::make_unique<TrickleInput>(kFile + std::string(30000, 'x'), 7);
    DocImpl doc(nullptr, std::move(trickle), true, &reader);
    EXPECT_TRUE(doc.GetInput()->CanSeek());
    // The full length shows that the copy took in the whole input and not just its beginning.
    EXPECT_EQ(doc.GetFileSize(), kFile.size() + 30000);
    auto clone = doc.CloneInputFilter();
    ASSERT_NE(clone, nullptr);
    Filters::FilterReader r(*clone);
    EXPECT_EQ(r.Get(), '%');

    auto output = std::make_unique<Filters::MemoryFilter>(16, false);
    EXPECT_EQ(ThrownMessage([&] { DocImpl d(nullptr, std::move(output), true, &reader); }),
              "The filter must be of the input type");
}

TEST(DocImplTest, EncryptDictionaryIsRead) {
    // An Encrypt entry that is not a dictionary counts as no encryption, so both handler
    // initialisations simply succeed.
    Number not_a_dict(5);
    Dict custom;
    custom.PutName(Names::e_Filter, "Custom");
    // The fraction shows that V is truncated: 2.9 is reported as 2, where rounding would give 3.
    custom.PutNumber(Names::e_V, 2.9);
    custom.PutNumber(Names::e_Length, 128);

    FakeXRefReader plain;
    plain.encrypt = &not_a_dict;
    DocImpl unencrypted(nullptr, InputOf(kFile), true, &plain);
    Obj* dict = nullptr;
    std::string filter;
    int32_t v = -1, length = -1;
    EXPECT_FALSE(unencrypted.GetDocSecHdlrInfo(dict, filter, v, length));
    EXPECT_TRUE(unencrypted.InitSecurityHandler(true));
    EXPECT_TRUE(unencrypted.InitStdSecurityHandler());

    FakeXRefReader custom_reader;
    custom_reader.encrypt = &custom;
    DocImpl encrypted(nullptr, InputOf(kFile), true, &custom_reader);
    EXPECT_FALSE(encrypted.IsXRefRebuilt());
    ASSERT_TRUE(encrypted.GetDocSecHdlrInfo(dict, filter, v, length));
    EXPECT_EQ(filter, "Custom");
    EXPECT_EQ(v, 2);
    EXPECT_EQ(length, 128);
    EXPECT_EQ(ThrownMessage([&] { encrypted.InitStdSecurityHandler(); }),
              "Not a standard security handler. The custom filter needs to be registered.");
}

TEST(DocImplTest, ReOpenNeedsASeekableInput) {
    DocImpl doc(nullptr);
    EXPECT_EQ(ThrownMessage([&] { doc.ReOpen(std::make_unique<TrickleInput>("x", 1)); }),
              "The filter can't read or seek.");
    doc.ReOpen(InputOf("abc"));
    EXPECT_EQ(doc.GetFileSize(), 3u);
    EXPECT_NE(doc.GetObjParser(), nullptr);
    // A null filter detaches the document from its file, which drops the parser and sets the size
    // to 0.
    doc.ReOpen(nullptr);
    EXPECT_EQ(doc.GetObjParser(), nullptr);
    EXPECT_EQ(doc.GetFileSize(), 0u);
}

TEST(DocImplTest, RenamesAreReported) {
    std::vector<std::string> renames;
    DocImpl::SetRenameListener([&](const UString& from, const UString& to) {
        renames.push_back(from.ToUtf8() + ">" + to.ToUtf8());
    });
    DocImpl doc(nullptr);
    // The first name has no predecessor and the second call changes nothing, so neither is
    // reported.
    doc.SetFileName(UString(std::string("a.pdf")));
    doc.SetFileName(UString(std::string("a.pdf")));
    doc.SetFileName(UString(std::string("b.pdf")));
    // The listener is static and captures the local vector by reference. It must be removed before
    // the vector goes away, or a later rename would write to a dead object.
    DocImpl::SetRenameListener({});
    EXPECT_EQ(renames, std::vector<std::string>{"a.pdf>b.pdf"});
}

TEST(DocImplTest, DocLockGuard) {
    DocImpl doc(nullptr);
    int finished = 0;
    {
        DocLockGuard guard(doc, true, [&] { ++finished; });
        EXPECT_EQ(doc.ExclusiveLocks(), 1);
        guard.Unlock();
        // The second Unlock must be harmless, and so must the destructor after it.
        guard.Unlock();
        EXPECT_EQ(doc.ExclusiveLocks(), 0);
    }
    {
        DocLockGuard shared(doc, false, [&] { ++finished; });
        EXPECT_EQ(doc.ExclusiveLocks(), 0);
    }
    // Each guard ran its callback once, even the one that was unlocked by hand twice before being
    // destroyed.
    EXPECT_EQ(finished, 2);
}

TEST(DocImplTest, PrivateEntries) {
    DocImpl doc(nullptr);
    EXPECT_EQ(ThrownMessage([&] { GetPrivateEntry(doc, "k"); }), "Doc root not found");
    Indirect* catalog = doc.AddObj(new Dict());
    doc.GetTrailer()->Put(Names::e_Root, catalog);

    EXPECT_EQ(GetPrivateEntry(doc, "Helvetica_0"), nullptr);
    // Even a lookup that finds nothing creates the private dictionary and its Font level in the
    // catalog.
    EXPECT_EQ(Written(*catalog->GetDirectObj()), "<</__folian_private<</Font<<>>>>>>");

    PutPrivateEntry(doc, "Helvetica_0", new Number(1));
    PutPrivateEntry(doc, "Helvetica_0", new Number(2));
    PutPrivateEntry(doc, "Times-Bold_0", new Number(3));
    EXPECT_EQ(GetPrivateEntry(doc, "Helvetica_0")->GetNumber(), 2);
    EXPECT_EQ(GetPrivateEntry(doc, "Times-Bold_0")->GetNumber(), 3);
    // Storing under an existing key replaced the value, so three puts leave two entries.
    EXPECT_EQ(catalog->FindObj("__folian_private")->FindObj(Names::e_Font)->Size(), 2u);
}

} // namespace
} // namespace vqz::SDF::testing
