// The parsers that load a document's objects from its input on demand.
//
// ObjParser reads one indirect object at the offset of its table entry. An
// object kept in an object stream is loaded by opening that stream with
// ObjStmParser, which loads every object of the stream the table still
// assigns to it. The rebuild uses the same loader in a mode that creates the
// table entries. The document makes one ObjParser over its input and resets
// it before the input is read again from another place.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "SDF/Parser.h"

namespace vqz {
namespace SDF {

class Indirect;
class ObjStmParser;

// Object numbers the rebuild and object streams may create stay below this:
// a larger number is taken for damage, not for a table to allocate.
constexpr int64_t kMaxRebuildObjNum = 1048576;

// Grows the table of `doc` so that `obj_num` fits: nothing when it already
// does; "Bad obj num" for a number outside 0 to kMaxRebuildObjNum - 1.
void XRefResize(DocImpl& doc, int64_t obj_num);

class ObjParser : public Parser {
public:
    ObjParser(DocImpl* doc, Filters::Filter& input);

    // Reads the object of `entry` from its offset or object stream and hands
    // it to the entry.
    virtual void LoadObj(Indirect& entry) { GetObj(entry); }
    using Parser::GetObj;
    void GetObj(Indirect& entry);

    // Loads the objects of the object stream `obj_stm` (object number
    // `stm_num`) into their entries. With `create` (the rebuild) entries are
    // made or retyped as compressed in this stream; without, only entries the
    // table already places in this stream are filled.
    //
    // Each object made takes at least one byte of the stream's decoded data
    // ("null", a digit, "["): a load makes at most as many objects as the
    // bytes it has decoded, so its work grows with the data it reads, and
    // no valid stream (an array of a million nulls included) is refused.
    //
    // Without `create`, what the load found is kept (below): a load of a
    // stream read before, all of whose objects the table places there are
    // still loaded, reads nothing (and fails as the first load did). An
    // object read from past its offset that fails (the object before it ran
    // over it) has the stream read again at once, passing over the objects
    // it gave, so that it is read from its offset; a few times at most.
    void LoadCompressedObjects(Obj& obj_stm, uint32_t stm_num, bool create);

    // How many times the data of an object stream was decoded and read. A
    // stream is read once however many of its entries are asked for, those
    // it does not hold included (a few times more where its objects run over
    // one another's offsets); again only when an object it gave was dropped
    // since or ForgetObjectStreams was called.
    uint64_t ObjectStreamReads() const { return m_obj_stm_reads; }
    // Forgets what loads of object streams found: their data reads
    // otherwise from now on (another reading security handler) or their
    // objects are made anew (a rebuilt table).
    void ForgetObjectStreams() { m_obj_stm_contents.clear(); }

    // Whether the last load failed before it found the object's header
    // ("N G obj") at the entry's offset. Until the document's table was
    // repaired, a header with another number or generation than the entry's
    // is not the object's: the load fails. Afterwards the value found at the
    // offset is taken whatever its header says.
    bool MissedHeader() const { return m_missed_header; }

protected:
    // "R": the entry of the object numbered by the two numbers before it.
    bool ContainerOperator(const char* token) override;
    // Strings of the object being loaded are decrypted with the document's
    // reading security handler, except those of the /Encrypt dictionary.
    void ProcessString(std::vector<uint8_t>& bytes) override;

private:
    // Loads nest (an object stream loads its stream object first) at most
    // this deep.
    static constexpr size_t kMaxNestedLoads = 64;

    // The loop of LoadCompressedObjects over the pairs of `parser`; `done`
    // counts the pairs gone through, and `past_offset` tells whether the
    // object that failed was read from past its offset.
    void LoadPairs(ObjStmParser& parser, uint32_t stm_num, bool create, size_t& done,
                   bool& past_offset);
    // Reads of an object stream that one load may add after the first.
    static constexpr int kMaxObjStmRereads = 4;
    // Whether `entry` is the object the trailer's /Encrypt refers to.
    bool IsEncryptDict(const Indirect& entry);

    int32_t m_obj_num = 0;
    uint16_t m_gen_num = 0;
    // Whether strings of the object being read are decrypted.
    bool m_decrypt_strings = false;
    bool m_missed_header = false;
    // Entries whose load is under way.
    std::set<const Indirect*> m_loading;
    // Object streams being loaded: a stream whose own data depends on an
    // object inside it fails instead of recursing.
    std::set<uint32_t> m_open_streams;

    // What a load of an object stream (by number) found, so that an entry
    // the stream does not give is known at once, without decoding it again:
    // the object numbers of the pairs the load went through (sorted), and
    // why it stopped before the others, if it did. It belongs to the stream
    // object it was read from: another object under that number is read
    // anew. Its size grows with the stream's data (a pair takes at least
    // four decoded bytes), not with what is asked of it.
    struct ObjStmContents {
        const Obj* stream = nullptr;
        std::vector<uint32_t> held;
        std::string error;
    };
    std::unordered_map<uint32_t, ObjStmContents> m_obj_stm_contents;
    uint64_t m_obj_stm_reads = 0;
    // Whether a load of `stm_num` from `stream` was kept, and every object of
    // it that the table places in that stream is loaded.
    const ObjStmContents* KnownContents(uint32_t stm_num, const Obj* stream) const;
    bool AllLoaded(const ObjStmContents& contents, uint32_t stm_num) const;
};

// Reads the objects of one object stream in order.
class ObjStmParser : public Parser {
public:
    // Every object made, those of the header included, takes one of the
    // decoded bytes read so far: a parse that would make more objects than
    // that fails ("Too many objects for the size of the input").
    ObjStmParser(Obj& obj_stm, DocImpl* doc, bool create);
    ~ObjStmParser() override;

    int64_t GetCount() const { return m_count; }
    // The object number of the current pair; 0 when the pairs are exhausted.
    int32_t GetCurrentObjNum() const;
    // Skips the current pair.
    void SkipPair() { m_pair_pos += 2; }
    // The object numbers of the first `pairs` pairs, sorted, without
    // repeats.
    std::vector<uint32_t> FirstObjNums(size_t pairs) const;
    // Reads the object of the current pair and moves to the next pair; the
    // caller owns the result.
    Obj* GetNextObj();
    // Whether the last GetNextObj began past the object's offset: the
    // object before it ran over it.
    bool ReadPastOffset() const { return m_past_offset; }
    // Grows the table so that `obj_num` fits (see the free function).
    void XRefResize(int64_t obj_num) { SDF::XRefResize(*mp_doc, obj_num); }

protected:
    bool ContainerOperator(const char* token) override;
    // Grants one object for each decoded byte handed to the reader since
    // the last grant.
    bool RefillObjectBudget() override;

private:
    // Skips decoded bytes up to `pos` (never backward).
    void SkipTo(uint64_t pos);

    bool m_create_entries;
    int64_t m_count = 0;
    int64_t m_first = 0;
    std::vector<int32_t> m_pairs;
    size_t m_pair_pos = 0;
    std::unique_ptr<Filters::Filter> m_data;
    // Objects that may still be made, and the decoded bytes granted so far.
    uint64_t m_objects_left = 0;
    uint64_t m_bytes_granted = 0;
    bool m_past_offset = false;
};

} // namespace SDF
} // namespace vqz
