#pragma once

// Form encoding of URLs. A length of 0 takes the text's own length; results come from
// _m2_malloc and go back through the matching free function.

// Letters, digits and "*" stay, a blank becomes "+", every other byte "%XX" (upper case).
char* m2_url_escape_malloc(const char* text, int length);
// "+" becomes a blank, "%" and one or two hexadecimal digits the byte they spell; a "%" that no
// hexadecimal digit follows stays as it is.
char* m2_url_unescape_malloc(const char* text, int length);
void m2_url_escape_free(char* text);
void m2_url_unescape_free(char* text);

// 0 to 15 for a hexadecimal digit of either case, -1 for any other byte.
int m2_hex_digit(unsigned char c);
