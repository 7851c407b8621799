#!/usr/bin/env python3
"""Writes a tiny Whisper model in the ggml file format that whisper-cli and
whisper-server load. Its weights are set by hand, not trained: every attention
output and the encoder are zero, and one decoder MLP maps the previous token to
the next, so any audio decodes to exactly " hello world" (English detected),
with or without timestamps. The result is deterministic on every run.

usage: make_whisper_test_model.py <output file>
"""
import os
import struct
import sys

import numpy as np

N_VOCAB = 51865          # multilingual vocabulary: 99 languages
N_AUDIO_CTX = 1500
N_TEXT_CTX = 448
N_STATE = 64
N_HEAD = 1
N_LAYER = 1
N_MELS = 80
N_FFT = 201

# Special tokens of a multilingual vocabulary of this size.
EOT = 50257
SOT = 50258
EN = 50259
TRANSCRIBE = 50359
NOT = 50363              # no timestamps
BEG = 50364              # <|0.00|>
TS1 = BEG + 50           # <|1.00|>
# The words, stored as the first entries of the file's vocabulary.
HELLO, WORLD, SPACE = 0, 1, 2
WORDS = [b" hello", b" world", b" "]

IN_DIMS = {t: i for i, t in enumerate([SOT, NOT, TRANSCRIBE, BEG, HELLO, WORLD, TS1])}
OUT_DIMS = {t: 16 + i for i, t in enumerate([EN, HELLO, BEG, WORLD, TS1, EOT])}
# previous token -> (next token, strength); a weaker second choice serves the
# no-timestamps run, where every timestamp token is suppressed.
TRANSITIONS = [
    (SOT, EN, 30.0),
    (NOT, HELLO, 30.0),
    (TRANSCRIBE, BEG, 30.0),
    (BEG, HELLO, 30.0),
    (HELLO, WORLD, 30.0),
    (WORLD, TS1, 30.0),
    (WORLD, EOT, 20.0),
    (TS1, EOT, 30.0),
]


def tensor(out, name, array, half=False):
    """Matrices and convolution kernels are stored in half precision (the
    loader's type for ftype 1); vectors, biases and positions in single."""
    array = np.ascontiguousarray(array, dtype=np.float16 if half else np.float32)
    dims = list(reversed(array.shape))  # ggml lists the fastest dimension first
    encoded = name.encode()
    out.write(struct.pack("<iii", len(dims), len(encoded), 1 if half else 0))
    out.write(struct.pack("<" + "i" * len(dims), *dims))
    out.write(encoded)
    out.write(array.tobytes())


def zeros(*shape):
    return np.zeros(shape, dtype=np.float32)


def block(out, prefix, n, cross, mlp0=None, mlp0_bias=None, mlp2=None):
    tensor(out, prefix + "mlp_ln.weight", np.ones(n))
    tensor(out, prefix + "mlp_ln.bias", zeros(n))
    tensor(out, prefix + "mlp.0.weight", mlp0 if mlp0 is not None else zeros(4 * n, n), half=True)
    tensor(out, prefix + "mlp.0.bias", mlp0_bias if mlp0_bias is not None else zeros(4 * n))
    tensor(out, prefix + "mlp.2.weight", mlp2 if mlp2 is not None else zeros(n, 4 * n), half=True)
    tensor(out, prefix + "mlp.2.bias", zeros(n))
    kinds = ["attn"] + (["cross_attn"] if cross else [])
    for kind in kinds:
        tensor(out, prefix + kind + "_ln.weight", np.ones(n))
        tensor(out, prefix + kind + "_ln.bias", zeros(n))
        tensor(out, prefix + kind + ".query.weight", zeros(n, n), half=True)
        tensor(out, prefix + kind + ".query.bias", zeros(n))
        tensor(out, prefix + kind + ".key.weight", zeros(n, n), half=True)
        tensor(out, prefix + kind + ".value.weight", zeros(n, n), half=True)
        tensor(out, prefix + kind + ".value.bias", zeros(n))
        tensor(out, prefix + kind + ".out.weight", zeros(n, n), half=True)
        tensor(out, prefix + kind + ".out.bias", zeros(n))


def main():
    target = sys.argv[1]
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    n = N_STATE
    embedding = zeros(N_VOCAB, n)
    for token, dim in IN_DIMS.items():
        embedding[token, dim] = 1.0
    for token, dim in OUT_DIMS.items():
        embedding[token, dim] = 1.0
    mlp0 = zeros(4 * n, n)
    mlp0_bias = np.full(4 * n, -2.0, dtype=np.float32)
    mlp2 = zeros(n, 4 * n)
    for unit, (previous, following, strength) in enumerate(TRANSITIONS):
        mlp0[unit, IN_DIMS[previous]] = 1.0
        mlp2[OUT_DIMS[following], unit] = strength

    temporary = target + ".tmp-%d" % os.getpid()
    with open(temporary, "wb") as out:
        out.write(struct.pack("<I", 0x67676D6C))
        out.write(struct.pack("<11i", N_VOCAB, N_AUDIO_CTX, n, N_HEAD, N_LAYER, N_TEXT_CTX, n, N_HEAD, N_LAYER,
                              N_MELS, 1))
        out.write(struct.pack("<ii", N_MELS, N_FFT))
        out.write(zeros(N_MELS * N_FFT).tobytes())
        out.write(struct.pack("<i", len(WORDS)))
        for word in WORDS:
            out.write(struct.pack("<I", len(word)))
            out.write(word)

        tensor(out, "encoder.positional_embedding", zeros(N_AUDIO_CTX, n))
        tensor(out, "encoder.conv1.weight", zeros(n, N_MELS, 3), half=True)
        tensor(out, "encoder.conv1.bias", zeros(n, 1))
        tensor(out, "encoder.conv2.weight", zeros(n, n, 3), half=True)
        tensor(out, "encoder.conv2.bias", zeros(n, 1))
        tensor(out, "encoder.ln_post.weight", np.ones(n))
        tensor(out, "encoder.ln_post.bias", zeros(n))
        for layer in range(N_LAYER):
            block(out, "encoder.blocks.%d." % layer, n, cross=False)

        tensor(out, "decoder.positional_embedding", zeros(N_TEXT_CTX, n))
        tensor(out, "decoder.token_embedding.weight", embedding, half=True)
        tensor(out, "decoder.ln.weight", np.full(n, 4.0, dtype=np.float32))
        tensor(out, "decoder.ln.bias", zeros(n))
        for layer in range(N_LAYER):
            block(out, "decoder.blocks.%d." % layer, n, cross=True, mlp0=mlp0, mlp0_bias=mlp0_bias, mlp2=mlp2)
    os.replace(temporary, target)


if __name__ == "__main__":
    main()
