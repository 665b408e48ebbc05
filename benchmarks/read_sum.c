/* The baseline of the benchmarks: reads a WAV file from start to end in blocks and sums its samples
 * (bytes for 8 bits, little-endian signed 16-bit values otherwise), as the least any program that
 * looks at every sample has to do. Usage: read_sum FILE.wav */
#include <stdint.h>
#include <stdio.h>

int main(int argc, char** argv) {
    static unsigned char block[1 << 20];
    if (argc != 2)
        return 2;
    FILE* f = fopen(argv[1], "rb");
    if (!f)
        return 1;
    size_t got = fread(block, 1, 44, f);
    const int wide = got == 44 && block[34] == 16;
    int64_t sum = 0;
    while ((got = fread(block, 1, sizeof block, f)) > 0) {
        if (wide) {
            for (size_t i = 0; i + 1 < got; i += 2)
                sum += (int16_t)(block[i] | block[i + 1] << 8);
        } else {
            for (size_t i = 0; i < got; ++i)
                sum += block[i];
        }
    }
    fclose(f);
    printf("%lld\n", (long long)sum);
    return 0;
}
