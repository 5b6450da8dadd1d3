// The ISBN rule: what is an ISBN, the digits a scanner reads, the check digits.
#include <gtest/gtest.h>

#include "isbn.h"

namespace {

// The form alone decides the kind: 9780306406158 is still an isbn13 and keeps its digits as
// written, with only checkRight false. Where the kind is other, the digits are empty and both
// flags false. Hyphens and spaces drop out of the digits, and a small x at the end becomes X.
TEST(Isbn, ReadsTheDigitFormAndTheCheckDigit) {
    struct Case {
        const char* text;
        IsbnKind kind;
        const char* digits;
        bool separated;
        bool checkRight;
    };
    // For 978030640615 the digits weighted 1, 3, 1, 3 and so on sum to 93, so 7 brings them to
    // 100. For 080442957 the weights 10 down to 2 give 199, and 10, written X, makes it 209, which
    // is 19 times 11. The EAN-13 4006381333931 passes the first sum too, but it starts with
    // neither 978 nor 979.
    const Case cases[] = {
        {"9780306406157", IsbnKind::isbn13, "9780306406157", false, true},
        {"978-0-306-40615-7", IsbnKind::isbn13, "9780306406157", true, true},
        {"978 0 306 40615 7", IsbnKind::isbn13, "9780306406157", true, true},
        {"9780306406158", IsbnKind::isbn13, "9780306406158", false, false},
        {"9790000000001", IsbnKind::isbn13, "9790000000001", false, true},
        {"0306406152", IsbnKind::isbn10, "0306406152", false, true},
        {"0-306-40615-2", IsbnKind::isbn10, "0306406152", true, true},
        {"0306406153", IsbnKind::isbn10, "0306406153", false, false},
        {"080442957X", IsbnKind::isbn10, "080442957X", false, true},
        {"080442957x", IsbnKind::isbn10, "080442957X", false, true},
        {"0804429570", IsbnKind::isbn10, "0804429570", false, false},
        // A shop's own codes, and texts that only look like ISBNs, are no ISBN.
        {"111", IsbnKind::other, "", false, false},
        {"4006381333931", IsbnKind::other, "", false, false},  // a product's EAN-13
        {"SHOP-0001", IsbnKind::other, "", false, false},
        {"978--0306406157", IsbnKind::other, "", false, false},
        {"-9780306406157", IsbnKind::other, "", false, false},
        {"9780306406157-", IsbnKind::other, "", false, false},
        {"X804429570", IsbnKind::other, "", false, false},
        {"978030640615X", IsbnKind::other, "", false, false},
        {"", IsbnKind::other, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const IsbnReading r = readIsbn(c.text);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.digits, c.digits);
        EXPECT_EQ(r.separated, c.separated);
        EXPECT_EQ(r.checkRight, c.checkRight);
    }
}

// An empty warning means nothing to tell: a right ISBN without separators, or a shop's own code.
TEST(Isbn, WarnsOfSeparatorsAndWrongCheckDigitsOnly) {
    EXPECT_EQ(isbnWarning("9780306406157"), "");
    EXPECT_EQ(isbnWarning("SHOP-0001"), "");
    EXPECT_EQ(isbnWarning("978-0-306-40615-7"),
              "an ISBN written with hyphens or spaces, which a scanner never reads: it reads "
              "9780306406157");
    EXPECT_EQ(isbnWarning("9780306406158"),
              "an ISBN-13 whose check digit is wrong: the digits before it make it 7");
    // Both warnings apply here, joined by a semicolon with the separators first, and the digits
    // shown keep the wrong 0 as it was written.
    EXPECT_EQ(isbnWarning("0-8044-2957-0"),
              "an ISBN written with hyphens or spaces, which a scanner never reads: it reads "
              "0804429570; an ISBN-10 whose check digit is wrong: the digits before it make it X");
}

}  // namespace
