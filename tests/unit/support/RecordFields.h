// Field-by-field comparison of records read back against the ones saved: a table of named
// getters, each read from both sides and compared on its own, so that a failure names the field.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

template <class T>
using RecordFieldTable = std::vector<std::pair<const char*, double (*)(const T&)>>;

// Compares saved[i] with loaded[i] for every i and every field; `kind` names the records.
template <class T>
void ExpectSameFields(const std::vector<const T*>& saved, const std::vector<const T*>& loaded,
                      const RecordFieldTable<T>& fields, const char* kind) {
    ASSERT_EQ(loaded.size(), saved.size()) << kind;
    for (size_t i = 0; i < saved.size(); ++i)
        for (const auto& [name, get] : fields)
            EXPECT_EQ(get(*loaded[i]), get(*saved[i])) << kind << " " << i << " " << name;
}
