/*
 * Checks the conversions between QColor and integer colours that hold red in the lowest byte,
 * including the no-colour and system values.
 */
#include "platform/Colour.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

TEST(Colour, ConvertsBgrNoColourAndSystemColours)
{
    EXPECT_EQ(ColorToQColor(0x00332211), QColor(0x11, 0x22, 0x33));
    // The outer bytes swap: red, 4F, moves to the low end and 5E stays.
    EXPECT_EQ(RgbToColor(0x4F5E6B), 0x6B5E4F);
    EXPECT_EQ(ColorToQColor(RgbToColor(0x4F5E6B)), QColor("#4F5E6B"));
    EXPECT_FALSE(ColorToQColor(clNone).isValid());
    EXPECT_EQ(ColorToQColor(clBtnFace), QGuiApplication::palette().color(QPalette::Button));
    EXPECT_EQ(QColorToColor(QColor(0x11, 0x22, 0x33)), 0x00332211);
    EXPECT_EQ(QColorToColor(QColor()), clNone);
}
