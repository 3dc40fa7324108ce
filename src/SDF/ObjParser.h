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
#include <vector>

#include "SDF/Parser.h"

namespace vqz {
namespace SDF {

class Indirect;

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
    // The objects made from one stream, over all its loads, are bounded by
    // its encoded size (kObjectsPerStreamByte per byte, at least
    // kMinStreamObjects): a few kilobytes that inflate into a million nulls
    // cannot cost seconds. The first object that meets the bound is left
    // out ("Object N holds more objects than its object stream's size
    // allows" when asked for) and its cost given back, so the objects after
    // it load; a second one ends the load, and later loads from the stream
    // fail at once.
    void LoadCompressedObjects(Obj& obj_stm, uint32_t stm_num, bool create);

    // Real object streams make fewer than two objects per encoded byte (at
    // most 1.83 over about 500 streams of the public corpus).
    static constexpr uint64_t kObjectsPerStreamByte = 8;
    static constexpr uint64_t kMinStreamObjects = 256;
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
    // What each object stream (by number) may still make, and the object
    // left out of it for being too large (0 for none yet).
    struct StreamBudget {
        uint64_t objects = 0;
        uint32_t too_large = 0;
    };
    std::map<uint32_t, StreamBudget> m_stream_budgets;
    // Throws when `obj_num` was left out of stream `stm_num` as too large.
    void CheckNotTooLarge(uint32_t stm_num, uint32_t obj_num) const;
};

// Reads the objects of one object stream in order.
class ObjStmParser : public Parser {
public:
    // Every object made, those of the header included, counts down
    // `*objects_left` (see Parser::SetObjectBudget; null for no bound).
    ObjStmParser(Obj& obj_stm, DocImpl* doc, bool create, uint64_t* objects_left = nullptr);
    ~ObjStmParser() override;

    int64_t GetCount() const { return m_count; }
    // The object number of the current pair; 0 when the pairs are exhausted.
    int32_t GetCurrentObjNum() const;
    // Skips the current pair.
    void SkipPair() { m_pair_pos += 2; }
    // Reads the object of the current pair and moves to the next pair; the
    // caller owns the result.
    Obj* GetNextObj();
    // Grows the table so that `obj_num` fits (see the free function).
    void XRefResize(int64_t obj_num) { SDF::XRefResize(*mp_doc, obj_num); }

protected:
    bool ContainerOperator(const char* token) override;

private:
    // Skips decoded bytes up to `pos` (never backward).
    void SkipTo(uint64_t pos);

    bool m_create_entries;
    int64_t m_count = 0;
    int64_t m_first = 0;
    std::vector<int32_t> m_pairs;
    size_t m_pair_pos = 0;
    uint64_t m_read = 0;  // decoded bytes consumed so far
    std::unique_ptr<Filters::Filter> m_data;
};

} // namespace SDF
} // namespace vqz
