# cmake -DIN=FILE -DOUT=FILE -P embed_text.cmake: FILE's bytes as one C++ raw string literal.
file(READ ${IN} text)
file(WRITE ${OUT} "R\"ZRPAGE(${text})ZRPAGE\"\n")
