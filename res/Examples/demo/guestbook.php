<?php
$title = 'Guest Book';
$name = trim((string)($_POST['name'] ?? ''));
$message = trim((string)($_POST['message'] ?? ''));
include __DIR__ . '/inc/header.php';
?>
<h1>Guest book</h1>
<?php if ($_SERVER['REQUEST_METHOD'] === 'POST' && $name !== ''): ?>
<p class="thanks">Thank you, <?= htmlspecialchars($name) ?>! You wrote: <?= htmlspecialchars($message) ?></p>
<?php endif; ?>
<form method="post" action="guestbook.php">
  <label>Name <input name="name" value="<?= htmlspecialchars($name) ?>"></label>
  <label>Message <textarea name="message"></textarea></label>
  <button type="submit">Sign</button>
</form>
<?php include __DIR__ . '/inc/footer.php'; ?>
