// QR codes of short secret texts (key URIs): drawn with libqrencode, read with zbar. No widget
// here, so the dialogs and the tests share one way in and out. What either hands back holds the
// secret: the caller wipes it (WipeImage, TSecretString); the buffers used on the way are wiped here.
#pragma once

#include "platform/SecretString.h"

#include <QImage>

#include <string_view>
#include <vector>

// The blank margin around a code, in modules: the least the QR standard asks for.
constexpr int kQrQuietZone = 4;
// The largest picture read (width times height); a screen of 8K fits, a hostile file's claim does not.
constexpr qint64 kMaxQrScanPixels = 8192LL * 8192LL;

// The QR code of Text (byte mode, error correction level M) as a greyscale image of one pixel
// per module, black on white, with the quiet zone around it. Raises Exception when Text is empty
// or too long for any QR code.
QImage QrImage(std::string_view Text);

// The texts of the QR codes in Image (any format; scanned as 8-bit grey, also inverted), in the
// order the scanner finds them, byte for byte as encoded. An image larger than kMaxQrScanPixels
// answers none. Never raises but memory exhaustion.
std::vector<TSecretString> DecodeQr(const QImage& Image);

// Overwrites Image's pixels, in every copy that shares them, and leaves Image null. Never raises.
void WipeImage(QImage& Image);
