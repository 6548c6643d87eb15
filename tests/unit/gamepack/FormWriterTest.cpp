/*
 * Checks how the container writer lays out chunks, shares strings and fills in offsets that are
 * not yet known when they are written. Chunks are begun, filled through the byte writer and ended,
 * the string table is added once, and finishing the form resolves what is still open. The last
 * test breaks that order on purpose and expects an error each time.
 */
#include <gtest/gtest.h>

#include "FileReader.h"
#include "gamepack/Error.h"
#include "gamepack/FormWriter.h"

using gamepack::ByteWriter;
using gamepack::FormWriter;

// A record chunk written before the string table points at strings and at a later record:
// everything must resolve to absolute offsets once the file is finished.
TEST(FormWriter, ChunksSizesAndForwardOffsetsRoundTrip) {
    FormWriter form;
    ByteWriter& out = form.Out();
    // A label can be referred to before it has a position; the words written for it get their
    // value after Bind.
    ByteWriter::Label second = out.NewLabel("second record");

    form.BeginChunk("RECS");
    form.StringOffset("alpha");
    out.Offset(second);
    out.Offset(ByteWriter::kNone);
    // The list writes its count and then the offsets, here 2 and twice the label, 12 bytes in all.
    out.OffsetList({second, second});
    // Bound after 4 + 4 + 4 + 12 bytes, so the label stands for body + 24. The two string offsets
    // that follow bring the chunk to 32 bytes.
    out.Bind(second);
    form.StringOffset("héllo");  // UTF-8 passes through as bytes
    form.StringOffset("alpha");  // interned once
    form.EndChunk();
    form.AddChunk("EMPT", {});
    form.AddStringChunk();
    // A chunk may follow the string table as long as it needs no new string. Its 3 bytes get no
    // padding, or the walk, which goes by size words alone, would not end exactly at the end of
    // the file.
    form.AddChunk("RAW ", {1, 2, 3});
    std::vector<uint8_t> file = form.Finish();

    std::vector<ChunkView> chunks = WalkChunks(file);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].tag, "RECS");
    EXPECT_EQ(chunks[0].size, 32u);
    EXPECT_EQ(chunks[1].tag, "EMPT");
    EXPECT_EQ(chunks[1].size, 0u);
    EXPECT_EQ(chunks[2].tag, "STRG");
    EXPECT_EQ(chunks[3].tag, "RAW ");
    EXPECT_EQ(chunks[3].size, 3u);
    EXPECT_EQ(file[chunks[3].body + 2], 3);

    uint32_t recs = chunks[0].body;
    EXPECT_EQ(TextAt(file, ReadU32(file, recs)), "alpha");
    EXPECT_EQ(ReadU32(file, recs + 4), recs + 24);  // the label bound after the list
    EXPECT_EQ(ReadU32(file, recs + 8), 0u);
    EXPECT_EQ(ReadU32(file, recs + 12), 2u);
    EXPECT_EQ(ReadU32(file, recs + 16), recs + 24);
    EXPECT_EQ(ReadU32(file, recs + 20), recs + 24);
    EXPECT_EQ(TextAt(file, ReadU32(file, recs + 24)), "h\xC3\xA9llo");
    // Both uses of the same text must give one offset, not two equal copies.
    EXPECT_EQ(ReadU32(file, recs + 28), ReadU32(file, recs));

    const ChunkView& strg = chunks[2];
    EXPECT_EQ(ReadU32(file, strg.body), 2u);
    EXPECT_EQ(StringEntry(file, strg, 0), "alpha");
    EXPECT_EQ(StringEntry(file, strg, 1), "h\xC3\xA9llo");
    // Asking for a known text still works after the table is written; only a new one is refused,
    // as the misuse test shows.
    EXPECT_EQ(form.Strings().Intern("alpha"), 0u);
}

TEST(FormWriter, EmptyFileIsJustTheHeader) {
    FormWriter form;
    std::vector<uint8_t> file = form.Finish();
    // The size word counts what follows the 8-byte header, so it is 0 here.
    EXPECT_EQ(file, (std::vector<uint8_t>{'F', 'O', 'R', 'M', 0, 0, 0, 0}));
}

TEST(FormWriter, MisuseIsAnError) {
    {
        FormWriter form;  // a string referenced, but no table written
        form.BeginChunk("RECS");
        form.StringOffset("lost");
        form.EndChunk();
        EXPECT_THROW(form.Finish(), gamepack::Error);
    }
    {
        FormWriter form;
        form.AddStringChunk();
        // The table's bytes are already laid out, so a new text could no longer get an entry.
        EXPECT_THROW(form.Strings().Intern("too late"), gamepack::Error);
        EXPECT_THROW(form.AddStringChunk(), gamepack::Error);
    }
    {
        FormWriter form;
        form.BeginChunk("OUTR");
        EXPECT_THROW(form.BeginChunk("INNR"), gamepack::Error);
        EXPECT_THROW(FormWriter().BeginChunk("LONGER"), gamepack::Error);
        // The refused inner chunk leaves the outer one open, so finishing fails as well.
        EXPECT_THROW(form.Finish(), gamepack::Error);  // OUTR never ended
    }
    {
        ByteWriter out;
        ByteWriter::Label label = out.NewLabel("x");
        out.Bind(label);
        // A label stands for one position, and a second Bind would leave the offsets that use it
        // ambiguous.
        EXPECT_THROW(out.Bind(label), gamepack::Error);
    }
}
