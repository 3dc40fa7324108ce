// Saving to files: full saves and updates, onto the document's own file and
// onto another one, with encryption kept or removed; the new file that
// replaces the target only when complete; failures that leave the target and
// the document as they were; the document lock held for the whole save.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>
#include <future>
#include <string>
#include <vector>

#include "Filters/MappedFile.h"
#include "Platform/ReplacementFile.h"
#include "SDF/Save/DocumentSave.h"
#include "SDF/Save/ProgressMonitor.h"
#include "SDF/Save/SDFLinarDoc.h"
#include "SDF/Str.h"
#include "SaveTestUtil.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::SDF::testing {
namespace {

using test::PdfBuilder;

// Compared with the page's decoded contents after the saves, both through the saving document and
// in the reopened file, to show that the page is still readable.
const std::string kContent = "0 0 m 100 100 l S";

// Catalog 1, pages 2, page 3 drawing stream 4, information dictionary 5;
// object 6 is a stream nothing refers to, of `junk` bytes.
std::string Fixture(size_t junk = 0) {
    // The references below are written out as numbers, so these calls must stay in this order: the
    // catalog becomes 1, the pages node 2, the page 3 and its stream 4. An object added in between
    // would make /Contents or /Kids point at the wrong one.
    PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    b.AddStream("", kContent);
    const int info = b.AddObject("<< /Title (Before) >>");
    // Added even when `junk` is 0, as an empty stream, so the object numbers are the same for
    // every size.
    b.AddStream("", std::string(junk, 'x'));
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    b.SetTrailer("/Info", PdfBuilder::Ref(info));
    b.SetTrailer("/ID", "[<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return b.Build().bytes;
}

// A document over the file at `path`, as the SDK opens files.
std::unique_ptr<SDFLinarDoc> OpenFile(const std::string& path, const std::string& password = "") {
    // The document reads from a mapping of the file, so a save onto the same path replaces the
    // very file its unread objects still come from.
    auto doc =
        std::make_unique<SDFLinarDoc>(std::make_unique<Filters::MappedFile>(UString(path)), false);
    // An empty password skips the security handler altogether. A wrong one is reported as a test
    // failure, but the document is still returned.
    if (!password.empty()) {
        EXPECT_TRUE(doc->GetImpl().InitStdSecurityHandler(UString(password.c_str())));
    }
    return doc;
}

// The change every save test makes.
void Change(DocImpl& doc) {
    // Replaces one value and adds one key in the information dictionary, so both kinds of edit
    // must survive a save. The 5 is the length of "After" without its terminator. Repeating the
    // call on the same document gives the same values.
    Obj* info = doc.GetTrailer()->FindObj(Names::e_Info);
    info->FindObj("Title")->SetString(reinterpret_cast<const uint8_t*>("After"), 5);
    info->PutNumber("Version", 2);
}

// The page's content (found from the catalog: qpdf renumbers objects).
std::string ContentOf(DocImpl& doc) {
    Obj* page = doc.GetRoot()->FindObj(Names::e_Pages)->FindObj(Names::e_Kids)->GetAt(0);
    return test::ReadAll(*page->FindObj(Names::e_Contents)->GetDecodedStream());
}

// Directory iteration has no defined order. Sorting lets tests compare whole lists and rely on
// positions, such as a name starting with a dot coming before "in.pdf".
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Works on the text of the path alone: links are not resolved and the file need not exist.
std::string Absolute(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

// kKept and kRemoved start from the same kind of encrypted file; they differ in whether the
// security handler is detached before the save.
enum class Encryption { kNone, kKept, kRemoved };

// Runs 3 encryption cases, 2 save modes and 2 targets, 12 saves in all, each in a scratch folder
// of its own.
TEST(PathSaveTest, IncrementalAndFullOntoTheSameAndAnotherFile) {
    for (Encryption encryption : {Encryption::kNone, Encryption::kKept, Encryption::kRemoved}) {
        const std::string original =
            encryption == Encryption::kNone
                ? Fixture()
                : test::QpdfEncrypt(Fixture(), "128 --use-aes=y", "disable");
        const std::string password = encryption == Encryption::kNone ? "" : "user";
        // Once encryption is removed the saved file must open without a password, just as one that
        // never had any.
        const std::string reopen_password = encryption == Encryption::kKept ? "user" : "";
        for (uint32_t flags : {uint32_t{0}, uint32_t{e_save_incremental}}) {
            for (bool same_file : {true, false}) {
                SCOPED_TRACE("encryption " + std::to_string(static_cast<int>(encryption)) +
                             " flags " + std::to_string(flags) + (same_file ? " same" : " other"));
                test::ScratchDir dir;
                const std::string in = dir.File("in.pdf");
                const std::string target = same_file ? in : dir.File("out.pdf");
                test::WriteFileBytes(in, original);

                auto doc = OpenFile(in, password);
                DocImpl& impl = doc->GetImpl();
                if (encryption == Encryption::kRemoved)
                    impl.DetachSecurityHandler();
                Change(impl);
                doc->Save(UString(target), flags, nullptr);

                const std::string saved = test::ReadFileBytes(target);
                // An update keeps the old bytes and adds to their end. With encryption removed
                // that cannot work, since the old bytes are still encrypted, so a full file is
                // expected even with the incremental flag set.
                const bool appended =
                    (flags & e_save_incremental) && encryption != Encryption::kRemoved;
                // Checks both directions: an update must begin with the original bytes, and a full
                // save must not. A saved file shorter than the original compares as different.
                EXPECT_EQ(saved.compare(0, original.size(), original) == 0, appended);
                EXPECT_EQ(saved.find("/Encrypt") == std::string::npos,
                          encryption != Encryption::kKept);
                if (!same_file) {
                    EXPECT_EQ(test::ReadFileBytes(in), original);
                }
                ExpectQpdfClean(saved, reopen_password);

                // The expected objects come from a fresh document over the original bytes with the
                // same change made, so nothing the saving document did can colour the comparison.
                auto expected = Open(original, password);
                Change(expected->GetImpl());
                auto reopened = Open(saved, reopen_password);
                // A rebuilt cross-reference table would hide wrong offsets in the saved file,
                // because the objects would be found all the same.
                EXPECT_FALSE(reopened->GetImpl().IsXRefRebuilt());
                ExpectSameObjects(expected->GetImpl(), reopened->GetImpl());

                // The saving document reads the saved file under its name.
                EXPECT_EQ(ContentOf(impl), kContent);
                EXPECT_EQ(impl.GetFileName().ToUtf8(), Absolute(target));
                // One file when saving in place, two otherwise: no working file stays behind.
                EXPECT_EQ(FolderEntries(dir.Path()).size(), same_file ? 1u : 2u);
            }
        }
    }
}

TEST(PathSaveTest, FolderThatCannotTakeTheFileFailsAndTheDocumentStaysReadable) {
    test::ScratchDir dir;
    test::WriteFileBytes(dir.File("file.pdf"), Fixture());
    std::filesystem::create_directory(dir.File("folder"));
    // In turn: the parent folder does not exist, the parent is a regular file, and the target is
    // itself a folder.
    std::vector<std::string> targets = {dir.File("missing/out.pdf"), dir.File("file.pdf/out.pdf"),
                                        dir.File("folder")};
    // A folder without write permission holds back everyone but the
    // superuser.
    const std::string locked = dir.File("locked");
    // Created for the superuser too, so that the folder listing at the end is the same whoever
    // runs the test.
    std::filesystem::create_directory(locked);
    if (::geteuid() != 0) {
        ::chmod(locked.c_str(), 0500);
        targets.push_back(locked + "/out.pdf");
    }
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        auto doc = Open(Fixture());
        Change(doc->GetImpl());
        const std::string message =
            test::ThrownMessage([&] { doc->Save(UString(target), 0, nullptr); });
        // Searching backwards from position 0 can match only at the start, so this is a "begins
        // with" test.
        EXPECT_EQ(message.rfind(kSaveErrorPrefix, 0), 0u) << message;
        EXPECT_NE(message.find("Unable to"), std::string::npos) << message;
        EXPECT_EQ(ContentOf(doc->GetImpl()), kContent);
        // It saves once the target is one it can write.
        doc->Save(UString(dir.File("good.pdf")), 0, nullptr);
        EXPECT_EQ(ContentOf(Open(test::ReadFileBytes(dir.File("good.pdf")))->GetImpl()), kContent);
        // Removed on each turn, so the listing after the loop shows only what the failed saves
        // might have left.
        std::filesystem::remove(dir.File("good.pdf"));
    }
    ::chmod(locked.c_str(), 0700);
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"file.pdf", "folder", "locked"}));
    EXPECT_TRUE(FolderEntries(locked).empty());
}

TEST(PathSaveTest, FailedSaveOntoItsOwnFileLeavesFileAndDocumentAsTheyWere) {
    // Object 5 is reachable but cannot be loaded: writing would lose it.
    const std::string original = UnloadableObjectFile(true, kContent);

    test::ScratchDir dir;
    const std::string path = dir.File("in.pdf");
    test::WriteFileBytes(path, original);
    auto doc = OpenFile(path);
    DocImpl& impl = doc->GetImpl();
    // Gives the document an unsaved change, whose survival is checked after each failure and again
    // in the file finally saved.
    impl.GetObj(2)->PutNumber("Extra", 1);
    for (uint32_t flags : {uint32_t{0}, uint32_t{e_save_incremental}}) {
        SCOPED_TRACE(flags);
        const std::string message =
            test::ThrownMessage([&] { doc->Save(UString(path), flags | e_save_remove_unused, nullptr); });
        EXPECT_EQ(message.rfind(kSaveErrorPrefix, 0), 0u) << message;
        EXPECT_EQ(test::ReadFileBytes(path), original);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"in.pdf"});
        EXPECT_EQ(ContentOf(impl), kContent);
        // Had the failed save cleared the mark, the change would look already saved and a later
        // update could leave it out.
        EXPECT_TRUE(impl.GetObj(2)->IsDirty());
        EXPECT_EQ(impl.GetFailedSaveFlags(), 0u);
    }
    // A later save writes the document anew, never a copy of a partial
    // output.
    impl.GetRoot()->Erase("Broken");
    // With the reference from the catalog gone, object 5 is no longer reachable and the save that
    // failed before goes through.
    doc->Save(UString(path), 0, nullptr);
    auto reopened = Open(test::ReadFileBytes(path));
    EXPECT_EQ(ContentOf(reopened->GetImpl()), kContent);
    EXPECT_EQ(reopened->GetImpl().GetObj(2)->FindObj("Extra")->GetNumber(), 1);
}

TEST(PathSaveTest, ReadersOfTheOldFileKeepTheirBytes) {
    // The saved file is much shorter than the old one (the unreferenced
    // stream goes): a file cut shorter under a mapping would kill its reader.
    const std::string original = Fixture(1 << 20);
    test::ScratchDir dir;
    const std::string path = dir.File("in.pdf");
    test::WriteFileBytes(path, original);

    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A shared mapping shows writes made to the file itself, so rewriting it in place would be
    // seen here. The mapping stays valid after the descriptor is closed.
    void* view = ::mmap(nullptr, original.size(), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(view, MAP_FAILED);
    auto other = OpenFile(path);

    auto doc = OpenFile(path);
    Change(doc->GetImpl());
    doc->Save(UString(path), e_save_remove_unused, nullptr);
    // Without this large drop in size the test would prove nothing: the old file holds over
    // 1,048,576 bytes, so the new one must stay below roughly a tenth of that.
    ASSERT_LT(test::ReadFileBytes(path).size(), original.size() / 10);

    // Touches the whole view after the save. The mapping belongs to the old file, which lives on
    // without its name while something still maps it.
    EXPECT_EQ(std::string(static_cast<const char*>(view), original.size()), original);
    ::munmap(view, original.size());
    // Object 6 is asked for only now, after the save dropped it from the new file, so its bytes
    // must come from the old one.
    EXPECT_EQ(test::ReadAll(*other->GetImpl().GetObj(6)->GetDecodedStream()).size(),
              size_t{1} << 20);
    EXPECT_EQ(ContentOf(doc->GetImpl()), kContent);
}

// Calls `on_step` on the first step of a save.
class FirstStep : public ProgressMonitor {
public:
    explicit FirstStep(std::function<void()> on_step) : m_on_step(std::move(on_step)) {}
    void SetRange(int64_t, int64_t) override {}
    void SetStep(int64_t) override {}
    void StepIt() override {
        // The callback is moved out of the member before it runs, so later steps, or a step taken
        // during the call, find it empty and do nothing.
        if (m_on_step)
            std::exchange(m_on_step, nullptr)();
    }

private:
    std::function<void()> m_on_step;
};

TEST(PathSaveTest, NewFileIsPrivateUntilItTakesTheTargetsPlaceAndMode) {
    test::ScratchDir dir;
    const std::string path = dir.File("in.pdf");
    test::WriteFileBytes(path, Fixture());
    ::chmod(path.c_str(), 0640);
    auto doc = OpenFile(path);
    Change(doc->GetImpl());
    std::vector<std::pair<std::string, unsigned>> during;
    // Runs in the middle of the save and records the name and permission bits of each entry in the
    // folder.
    FirstStep progress([&] {
        for (const std::string& name : FolderEntries(dir.Path())) {
            struct stat st;
            ::lstat(dir.File(name).c_str(), &st);
            during.emplace_back(name, st.st_mode & 0777);
        }
    });
    doc->Save(UString(path), 0, &progress);
    // Also fails if no step was ever reported. The two entries are the new file being written and
    // the target, still in place.
    ASSERT_EQ(during.size(), 2u);
    // The new file sits in the target's own folder under a hidden name derived from it. The
    // leading dot sorts before "i", which puts it at index 0.
    EXPECT_EQ(during[0].first.rfind(".in.pdf.", 0), 0u);
    // Only the owner may read the unfinished file, although the target's 0640 lets its group read
    // too.
    EXPECT_EQ(during[0].second, 0600u);
    EXPECT_EQ(during[1], std::make_pair(std::string("in.pdf"), 0640u));

    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The finished file takes over the 0640 of the file it replaced, not the 0600 it was written
    // with.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"in.pdf"});

    // A new file gets the usual permissions.
    doc->Save(UString(dir.File("new.pdf")), 0, nullptr);
    ASSERT_EQ(::stat(dir.File("new.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, Platform::NewFileMode());
}

TEST(PathSaveTest, LinkIsReplacedAndItsDestinationKept) {
    test::ScratchDir dir;
    test::WriteFileBytes(dir.File("elsewhere.pdf"), "not touched");
    std::filesystem::create_symlink(dir.File("elsewhere.pdf"), dir.File("link.pdf"));
    auto doc = Open(Fixture());
    Change(doc->GetImpl());
    doc->Save(UString(dir.File("link.pdf")), 0, nullptr);
    // The link's own name now holds a regular file; writing through the link would have left it a
    // link and changed elsewhere.pdf.
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("link.pdf")));
    EXPECT_EQ(test::ReadFileBytes(dir.File("elsewhere.pdf")), "not touched");
    EXPECT_EQ(ContentOf(Open(test::ReadFileBytes(dir.File("link.pdf")))->GetImpl()), kContent);
}

TEST(PathSaveTest, DocumentIsLockedForTheWholeSave) {
    test::ScratchDir dir;
    auto doc = Open(Fixture());
    DocImpl& impl = doc->GetImpl();
    Change(impl);
    // Another thread tries both locks of the document.
    auto try_locks = [&] {
        // The attempts need a thread of their own, because the saving thread that runs the
        // callback is the one expected to hold the locks. Waiting for the result keeps the save
        // paused at that step until both attempts are done.
        return std::async(std::launch::async, [&] {
                   // Other shared holders would not turn down a shared attempt, so a refusal shows
                   // the save holds this lock exclusively. A lock that is obtained is released at
                   // once, leaving the document as it was.
                   const bool shared = impl.GetDocLock().try_lock_shared();
                   if (shared)
                       impl.GetDocLock().unlock_shared();
                   const bool objects = impl.GetObjMutex().try_lock();
                   if (objects)
                       impl.GetObjMutex().unlock();
                   return std::make_pair(shared, objects);
               })
            .get();
    };
    // Starts as true so that a callback that never runs fails the check below.
    std::pair<bool, bool> during{true, true};
    FirstStep progress([&] { during = try_locks(); });
    doc->Save(UString(dir.File("out.pdf")), 0, &progress);
    EXPECT_EQ(during, std::make_pair(false, false));
    // Both locks are free again once the save returns.
    EXPECT_EQ(try_locks(), std::make_pair(true, true));

    // The save to memory must hold the same locks as the one to a file.
    const uint8_t* buf = nullptr;
    size_t size = 0;
    during = {true, true};
    Change(impl);
    // A second object is needed, since the first has used up its one call.
    FirstStep again([&] { during = try_locks(); });
    doc->Save(buf, size, 0, &again);
    EXPECT_EQ(during, std::make_pair(false, false));
}

} // namespace
} // namespace vqz::SDF::testing
