// The two property-sheet exports with a sheet, in the hosted build, which
// has no pages to show: both are there and refuse every call, leaving the
// caller's record as it was. (The hosted PROPSHEETUI_INFO is the common
// UI's record, opaque to the driver; a filled buffer stands in for it.)
#include "UiExports.h"

namespace uitest {
namespace {

class PropertySheetsTest : public UiTest {};

TEST_F(PropertySheetsTest, BothSheetsRefuseEveryCall) {
    ASSERT_NE(Ui().devicePropertySheets, nullptr);
    ASSERT_NE(Ui().documentPropertySheets, nullptr);
    for (auto sheet : {Ui().devicePropertySheets, Ui().documentPropertySheets}) {
        std::vector<BYTE> record(64, 0x5E);
        auto* info = reinterpret_cast<PPROPSHEETUI_INFO>(record.data());
        EXPECT_EQ(sheet(info, 0), 0);
        EXPECT_EQ(record, std::vector<BYTE>(64, 0x5E));
    }
    EXPECT_EQ(Ui().devicePropertySheets(nullptr, 0), 0);
}

} // namespace
} // namespace uitest
