"""The parts of scripts/benchmark: captures and passes, stacks, measurements, tables and the report."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
