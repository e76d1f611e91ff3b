// Every error identifier has its texts, and the exceptions carry them.
#include "base/ErrorTexts.h"
#include "base/Exception.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// An empty list would let the loop pass without checking anything, hence the assertion before it.
// The whileReading text may be null, but where it exists it must say something other than the
// explanation.
TEST(ErrorTexts, EveryDeclaredIdentifierHasItsExplanation) {
    const std::vector<testsupport::DeclaredErrorId> ids = testsupport::declaredErrorIds();
    ASSERT_FALSE(ids.empty()) << "no enumerator found in base/ErrorId.h";
    std::set<unsigned long> numbers;
    for (const auto& id : ids) {
        SCOPED_TRACE(id.name);
        EXPECT_TRUE(numbers.insert(id.number).second) << "number given twice";
        const ErrorTexts* texts = errorTexts(id.number);
        ASSERT_NE(texts, nullptr);
        ASSERT_NE(texts->explained, nullptr);
        EXPECT_GT(std::strlen(texts->explained), 0u);
        if (texts->whileReading) {
            EXPECT_STRNE(texts->whileReading, texts->explained);
        }
    }
}

// 1110 and 1112 are the direct neighbours of 1111, a number in use, so a lookup that settles for
// the nearest entry would fail here.
TEST(ErrorTexts, ANumberThatIsNoIdentifierHasNoText) {
    for (unsigned long number : {0ul, 8ul, 9ul, 42ul, 1110ul, 1112ul})
        EXPECT_EQ(errorTexts(number), nullptr) << number;
}

// id() gives the plain number and errorId() the enumerator; both must name the same error.
TEST(ErrorTexts, AnExceptionReportsItsIdentifiersNumber) {
    const Exception e(ErrorId::TagArgument);
    EXPECT_EQ(e.id(), 1111u);
    EXPECT_EQ(e.errorId(), ErrorId::TagArgument);
}

} // namespace
