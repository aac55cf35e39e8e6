// The picture loader and the bitmap font, text and boxes.
