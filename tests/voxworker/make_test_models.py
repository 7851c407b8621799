#!/usr/bin/env python3
"""Writes kilobyte-sized NeMo-style transducer models for the speech worker's tests.

    make_test_models.py <output folder>

Creates, inside the output folder:
  good/           a model whose greedy path decodes any non-empty audio to "hello world"
  no-pred-hidden/ the same model without the encoder's `pred_hidden` metadata value
  short-tokens/   the same model with a tokens file one line short
  missing-file/   the same model without its joiner file
Each folder holds encoder.int8.onnx, decoder.int8.onnx, joiner.int8.onnx and tokens.txt
(the file names the application uses). The folders are written beside the target and
renamed into place, so a concurrent run never sees half a model; folders that exist
already are kept (the build names the output folder after this script's hash).
"""

import os
import shutil
import sys
import tempfile

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 17
IR_VERSION = 8

FEAT_DIM = 80          # the worker asks for 80-dimensional features
ENCODER_DIM = 4        # D
SUBSAMPLING = 8
PRED_RNN_LAYERS = 1

# Token ids; the blank is the last id and equals the vocabulary size.
TOKENS = ["<unk>", "\u2581hello", "\u2581world", "<blk>"]
UNK, HELLO, WORLD, BLANK = range(4)
VOCAB_SIZE = len(TOKENS) - 1
PRED_HIDDEN = len(TOKENS)  # the decoder output is a one-hot of the last token


def finish(graph, metadata=None):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)])
    model.ir_version = IR_VERSION
    for key, value in (metadata or {}).items():
        entry = model.metadata_props.add()
        entry.key = key
        entry.value = str(value)
    onnx.checker.check_model(model)
    return model


def encoder(metadata):
    """Conv1d (kernel 1, stride 8) + Tanh; encoded_lengths = (length + 7) / 8."""
    rng = np.random.default_rng(7)
    weight = rng.standard_normal((ENCODER_DIM, FEAT_DIM, 1)).astype(np.float32) * 0.1
    bias = np.zeros((ENCODER_DIM,), dtype=np.float32)
    nodes = [
        helper.make_node("Conv", ["audio_signal", "conv_w", "conv_b"], ["conv_out"],
                         kernel_shape=[1], strides=[SUBSAMPLING]),
        helper.make_node("Tanh", ["conv_out"], ["outputs"]),
        helper.make_node("Add", ["length", "seven"], ["length_plus"]),
        helper.make_node("Div", ["length_plus", "eight"], ["encoded_lengths"]),
    ]
    graph = helper.make_graph(
        nodes, "encoder",
        [helper.make_tensor_value_info("audio_signal", TensorProto.FLOAT, ["B", FEAT_DIM, "T"]),
         helper.make_tensor_value_info("length", TensorProto.INT64, ["B"])],
        [helper.make_tensor_value_info("outputs", TensorProto.FLOAT, ["B", ENCODER_DIM, "U"]),
         helper.make_tensor_value_info("encoded_lengths", TensorProto.INT64, ["B"])],
        [numpy_helper.from_array(weight, "conv_w"), numpy_helper.from_array(bias, "conv_b"),
         numpy_helper.from_array(np.array(7, dtype=np.int64), "seven"),
         numpy_helper.from_array(np.array(SUBSAMPLING, dtype=np.int64), "eight")])
    return finish(graph, metadata)


def decoder():
    """Embedding look-up of the last token (one-hot), states passed through."""
    embedding = np.eye(len(TOKENS), PRED_HIDDEN, dtype=np.float32)
    state_shape = [PRED_RNN_LAYERS, "B", PRED_HIDDEN]
    nodes = [
        helper.make_node("Gather", ["embedding", "targets"], ["embedded"], axis=0),   # [B, 1, H]
        helper.make_node("Transpose", ["embedded"], ["decoder_out"], perm=[0, 2, 1]),  # [B, H, 1]
        helper.make_node("Identity", ["target_length"], ["prednet_lengths"]),
        helper.make_node("Identity", ["states_in_1"], ["states_out_1"]),
        helper.make_node("Identity", ["states_in_2"], ["states_out_2"]),
    ]
    graph = helper.make_graph(
        nodes, "decoder",
        [helper.make_tensor_value_info("targets", TensorProto.INT32, ["B", 1]),
         helper.make_tensor_value_info("target_length", TensorProto.INT32, ["B"]),
         helper.make_tensor_value_info("states_in_1", TensorProto.FLOAT, state_shape),
         helper.make_tensor_value_info("states_in_2", TensorProto.FLOAT, state_shape)],
        [helper.make_tensor_value_info("decoder_out", TensorProto.FLOAT, ["B", PRED_HIDDEN, 1]),
         helper.make_tensor_value_info("prednet_lengths", TensorProto.INT32, ["B"]),
         helper.make_tensor_value_info("states_out_1", TensorProto.FLOAT, state_shape),
         helper.make_tensor_value_info("states_out_2", TensorProto.FLOAT, state_shape)],
        [numpy_helper.from_array(embedding, "embedding")])
    return finish(graph)


def joiner():
    """logits = enc^T We + dec^T Wd + bias, unsqueezed to [1, 1, 1, V + 1].

    We is zero, so the logits depend only on the last emitted token:
    blank -> hello -> world -> blank, whatever the audio.
    """
    classes = len(TOKENS)
    enc_weight = np.zeros((ENCODER_DIM, classes), dtype=np.float32)
    dec_weight = np.zeros((PRED_HIDDEN, classes), dtype=np.float32)
    dec_weight[BLANK, HELLO] = 10.0
    dec_weight[HELLO, WORLD] = 10.0
    dec_weight[WORLD, BLANK] = 10.0
    dec_weight[UNK, BLANK] = 10.0
    bias = np.zeros((classes,), dtype=np.float32)
    nodes = [
        helper.make_node("Transpose", ["encoder_output"], ["enc_t"], perm=[0, 2, 1]),  # [1, 1, D]
        helper.make_node("Transpose", ["decoder_output"], ["dec_t"], perm=[0, 2, 1]),  # [1, 1, H]
        helper.make_node("MatMul", ["enc_t", "enc_w"], ["enc_logits"]),
        helper.make_node("MatMul", ["dec_t", "dec_w"], ["dec_logits"]),
        helper.make_node("Add", ["enc_logits", "dec_logits"], ["sum"]),
        helper.make_node("Add", ["sum", "bias"], ["biased"]),
        helper.make_node("Unsqueeze", ["biased", "axis2"], ["logits"]),
    ]
    graph = helper.make_graph(
        nodes, "joiner",
        [helper.make_tensor_value_info("encoder_output", TensorProto.FLOAT, [1, ENCODER_DIM, 1]),
         helper.make_tensor_value_info("decoder_output", TensorProto.FLOAT, [1, PRED_HIDDEN, 1])],
        [helper.make_tensor_value_info("logits", TensorProto.FLOAT, [1, 1, 1, classes])],
        [numpy_helper.from_array(enc_weight, "enc_w"), numpy_helper.from_array(dec_weight, "dec_w"),
         numpy_helper.from_array(bias, "bias"),
         numpy_helper.from_array(np.array([2], dtype=np.int64), "axis2")])
    return finish(graph)


def encoder_metadata():
    return {
        "vocab_size": VOCAB_SIZE,
        "subsampling_factor": SUBSAMPLING,
        "pred_rnn_layers": PRED_RNN_LAYERS,
        "pred_hidden": PRED_HIDDEN,
        "normalize_type": "NA",
        "model_type": "EncDecRNNTBPEModel",
    }


def write_model(folder, metadata, token_lines, with_joiner=True):
    os.makedirs(folder)
    onnx.save(encoder(metadata), os.path.join(folder, "encoder.int8.onnx"))
    onnx.save(decoder(), os.path.join(folder, "decoder.int8.onnx"))
    if with_joiner:
        onnx.save(joiner(), os.path.join(folder, "joiner.int8.onnx"))
    with open(os.path.join(folder, "tokens.txt"), "w", encoding="utf-8") as f:
        for line in token_lines:
            f.write(line + "\n")


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_test_models.py <output folder>\n")
        return 64
    out = os.path.abspath(argv[1])
    os.makedirs(out, exist_ok=True)
    token_lines = [f"{symbol} {index}" for index, symbol in enumerate(TOKENS)]
    no_pred_hidden = {k: v for k, v in encoder_metadata().items() if k != "pred_hidden"}
    variants = {
        "good": lambda d: write_model(d, encoder_metadata(), token_lines),
        "no-pred-hidden": lambda d: write_model(d, no_pred_hidden, token_lines),
        "short-tokens": lambda d: write_model(d, encoder_metadata(), token_lines[:-1]),
        "missing-file": lambda d: write_model(d, encoder_metadata(), token_lines, with_joiner=False),
    }
    for name, build in variants.items():
        target = os.path.join(out, name)
        if os.path.exists(target):
            continue
        staging = tempfile.mkdtemp(prefix=f".{name}-", dir=out)
        try:
            build(os.path.join(staging, name))
            try:
                os.rename(os.path.join(staging, name), target)
            except OSError:
                pass  # another run put it in place first
        finally:
            shutil.rmtree(staging, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
