</main>
<footer>Served by PHP <?= PHP_VERSION ?> on <?= htmlspecialchars($_SERVER['HTTP_HOST'] ?? '') ?></footer>
</body>
</html>
