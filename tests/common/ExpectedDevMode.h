// The settings a printer of ours resolves to when nothing is stored: the one
// model on A4, portrait, as the holder builds them. Held once for the tests
// of the holder, of the conversion export and of the spooler's default
// DEVMODE under Wine, so all of them check the same complete record.
#pragma once

#include "PrivateDevMode.h"

#include <gtest/gtest.h>

namespace expected {

// Every field of the default record but two: the device name, which each
// caller compares in the text form of its own build, and the colour
// adjustment block, which the holder's own test compares with the reset
// settings.
inline void ExpectDefaultDevMode(const PrivateDevMode& d) {
    const DEVMODEW& dm = d.dm;
    EXPECT_TRUE(HasDriverSignature(&dm));
    EXPECT_EQ(dm.dmFields, 0x01806F13u);
    EXPECT_EQ(dm.dmOrientation, DMORIENT_PORTRAIT);
    EXPECT_EQ(dm.dmPaperSize, 292);
    EXPECT_EQ(dm.dmPaperLength, 2970);
    EXPECT_EQ(dm.dmPaperWidth, 2100);
    EXPECT_EQ(dm.dmScale, 100);
    EXPECT_EQ(dm.dmCopies, 1);
    EXPECT_EQ(dm.dmDefaultSource, 1);
    EXPECT_EQ(dm.dmPrintQuality, 314);
    EXPECT_EQ(dm.dmColor, DMCOLOR_COLOR);
    EXPECT_EQ(dm.dmYResolution, 314);
    EXPECT_EQ(dm.dmTTOption, DMTT_BITMAP);
    EXPECT_EQ(dm.dmICMMethod, 1u);
    EXPECT_EQ(dm.dmICMIntent, 2u);
    EXPECT_EQ(dm.dmDuplex, 0);
    EXPECT_EQ(dm.dmCollate, 0);
    EXPECT_EQ(dm.dmMediaType, 0u);

    EXPECT_EQ(d.modelIndex, 1);
    EXPECT_EQ(d.paperId, 292);
    EXPECT_EQ(d.printableWidth, 2508);
    EXPECT_EQ(d.printableHeight, 3134);
    EXPECT_EQ(d.portraitWidth, 2508);
    EXPECT_EQ(d.portraitHeight, 3134);
    EXPECT_EQ(d.invertOrientation, 0);
    EXPECT_EQ(d.resolutionId, 1000);
    EXPECT_EQ(d.offsetLeft, 3);
    EXPECT_EQ(d.offsetTop, 16);
    EXPECT_EQ(d.sharpness, 4);
    EXPECT_EQ(d.density, 0);
    EXPECT_EQ(d.printMode, 1);
    EXPECT_EQ(d.spare, 0);
}

} // namespace expected
